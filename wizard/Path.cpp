/*
 * The destination page. On creation it makes the registry object, roots it at HKEY_LOCAL_MACHINE,
 * opens the current-version key and proposes a destination read from there. The folder browser can
 * replace that proposal, and the buttons move between pages. The registry object keeps that key
 * open until the page is destroyed, and the install run borrows it.
 */
#include "Path.h"

#include <windows.h>

#include "Texts.h"
#include "back.h"
#include "copy.h"
#include "license.h"

namespace wizard {

Tpathform* pathform = nullptr;

// Expands into a buffer 256 bytes longer than the text. The API returns the size it needs,
// terminator included. A result larger than the buffer means retry at that size (e.g. 300 for a
// 266-byte buffer), and 0 means failure, which returns the text unchanged.
std::string ExpandEnvironment(const std::string& text) {
  // Text without '%' holds no reference, so it comes back without a system call.
  if (text.find('%') == std::string::npos) return text;
  std::string out(text.size() + 256, '\0');
  for (;;) {
    const DWORD need = ::ExpandEnvironmentStringsA(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (need == 0) return text;
    if (need <= out.size()) {
      out.resize(need - 1);  // the count includes the terminating zero
      return out;
    }
    out.assign(need, '\0');
  }
}

std::string ProposedDestination(const TRegistry& registry) {
  // Current systems store the folder as "%ProgramFiles%" (an expandable value); taken as stored it
  // would not be a usable path.
  return ExpandEnvironment(registry.ReadString(fenwisp::kProgramFilesValue)) + "\\" + fenwisp::kFullName;
}

const TClassInfo& Tpathform::StaticClassInfo() {
  static const TClassInfo info = TPublisher<Tpathform>("Tpathform", &TForm::StaticClassInfo()).Build();
  return info;
}

Tpathform::Tpathform(TComponent* owner) : TForm(owner) {
  bindings_.AddField("Label1", &Label1);
  bindings_.AddField("GroupBox1", &GroupBox1);
  bindings_.AddField("Button1", &Button1);
  bindings_.AddField("path", &path);
  bindings_.AddField("Bevel1", &Bevel1);
  bindings_.AddField("Exit", &Exit);
  bindings_.AddField("Prev", &Prev);
  bindings_.AddField("Next", &Next);
  bindings_.AddField("PTFolderBrowseDlg1", &PTFolderBrowseDlg1);
  bindings_.AddField("CheckBox1", &CheckBox1);
  bindings_.AddHandler("FormCreate", this, &Tpathform::FormCreate);
  bindings_.AddHandler("FormDestroy", this, &Tpathform::FormDestroy);
  bindings_.AddHandler("Button1Click", this, &Tpathform::Button1Click);
  bindings_.AddHandler("NextClick", this, &Tpathform::NextClick);
  bindings_.AddHandler("PrevClick", this, &Tpathform::PrevClick);
  bindings_.AddHandler("ExitClick", this, &Tpathform::ExitClick);
}

void Tpathform::FormCreate(TObject* Sender) {
  Registry = std::make_unique<TRegistry>();
  Registry->SetRootKey(HKEY_LOCAL_MACHINE);
  // Opened without being created; the install run starts from whatever key this leaves open.
  Registry->OpenKey(fenwisp::kCurrentVersionKey, false);
  try {
    path->SetCaption(ProposedDestination(*Registry));
  } catch (...) {
    // A value of the wrong type leaves the designed destination in place.
  }
}

void Tpathform::FormDestroy(TObject* Sender) {
  Registry.reset();
}

// A cancelled browse leaves the proposed or earlier chosen folder in place.
void Tpathform::Button1Click(TObject* Sender) {
  if (PTFolderBrowseDlg1->Execute()) path->SetCaption(PTFolderBrowseDlg1->Folder());
}

// Showing the next page before hiding this one keeps a page visible throughout.
void Tpathform::NextClick(TObject* Sender) {
  CopyForm->Show();
  Hide();
}

void Tpathform::PrevClick(TObject* Sender) {
  licform->Show();
  Hide();
}

void Tpathform::ExitClick(TObject* Sender) {
  ConfirmExit();
}

}  // namespace wizard
