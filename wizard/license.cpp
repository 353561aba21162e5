/*
 * The licence page's handlers: Next shows the destination page before hiding this one, and Exit
 * asks the shared confirmation. No Prev handler is bound here.
 */
#include "license.h"

#include "Path.h"
#include "back.h"

namespace wizard {

Tlicform* licform = nullptr;

const TClassInfo& Tlicform::StaticClassInfo() {
  static const TClassInfo info = TPublisher<Tlicform>("Tlicform", &TForm::StaticClassInfo()).Build();
  return info;
}

Tlicform::Tlicform(TComponent* owner) : TForm(owner) {
  bindings_.AddField("Bevel1", &Bevel1);
  bindings_.AddField("Exit", &Exit);
  bindings_.AddField("Prev", &Prev);
  bindings_.AddField("Next", &Next);
  bindings_.AddField("Label1", &Label1);
  bindings_.AddField("Label2", &Label2);
  bindings_.AddField("Label3", &Label3);
  bindings_.AddField("Label4", &Label4);
  bindings_.AddField("Label5", &Label5);
  bindings_.AddField("Label6", &Label6);
  bindings_.AddHandler("NextClick", this, &Tlicform::NextClick);
  bindings_.AddHandler("ExitClick", this, &Tlicform::ExitClick);
}

void Tlicform::NextClick(TObject* Sender) {
  // Show the next page before hiding this one, so that a page is always visible.
  pathform->Show();
  Hide();
}

// Yes terminates the application; No leaves this page showing.
void Tlicform::ExitClick(TObject* Sender) {
  ConfirmExit();
}

}  // namespace wizard
