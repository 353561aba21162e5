#include "copy.h"

#include "Path.h"
#include "back.h"

namespace wizard {

TCopyForm* CopyForm = nullptr;

void RegisterWizardComponents() {
  TClassRegistry::Register<TUnZIP>();
  TClassRegistry::Register<TFileStorage>();
  TClassRegistry::Register<TShellLink>();
}

const TClassInfo& TCopyForm::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TCopyForm>("TCopyForm", &TForm::StaticClassInfo()).Build();
  return info;
}

TCopyForm::TCopyForm(TComponent* owner) : TForm(owner) {
  bindings_.AddField("Bevel1", &Bevel1);
  bindings_.AddField("Exit", &Exit);
  bindings_.AddField("Prev", &Prev);
  bindings_.AddField("Next", &Next);
  bindings_.AddField("Label1", &Label1);
  bindings_.AddField("Panel1", &Panel1);
  bindings_.AddField("UnZIP1", &UnZIP1);
  bindings_.AddField("LinkCreator", &LinkCreator);
  bindings_.AddField("FStorage", &FStorage);
  bindings_.AddField("AHMFadingLabel1", &AHMFadingLabel1);
  bindings_.AddField("AHMFadingLabel2", &AHMFadingLabel2);
  bindings_.AddField("Filemeter", &Filemeter);
  bindings_.AddField("TotalMeter", &TotalMeter);
  bindings_.AddHandler("NextClick", this, &TCopyForm::NextClick);
  bindings_.AddHandler("PrevClick", this, &TCopyForm::PrevClick);
  bindings_.AddHandler("ExitClick", this, &TCopyForm::ExitClick);
  bindings_.AddHandler("UnZIP1Begin", this, &TCopyForm::UnZIP1Begin);
  bindings_.AddHandler("UnZIP1Progress", this, &TCopyForm::UnZIP1Progress);
}

void TCopyForm::NextClick(TObject* Sender) {
  // Finish: the installation sequence belongs here.
}

void TCopyForm::PrevClick(TObject* Sender) {
  pathform->Show();
  Hide();
}

void TCopyForm::ExitClick(TObject* Sender) {
  // Tag 0: not installed yet. Tag 1 (installed) starts the product instead; other values do nothing.
  if (Exit->Tag() == 0) ConfirmExit();
}

void TCopyForm::UnZIP1Begin(TObject* Sender, const std::string& FN, int32_t Count, bool& Extract) {
  Filemeter->SetCaption(FN);
}

void TCopyForm::UnZIP1Progress(TObject* Sender, uint8_t ProgressByFile, uint8_t ProgressByArchive) {
  Filemeter->SetPercent(ProgressByFile);
  TotalMeter->SetPercent(ProgressByArchive);
}

}  // namespace wizard
