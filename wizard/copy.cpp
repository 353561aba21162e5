#include "copy.h"

#include <windows.h>
#include <shellapi.h>

#include "Path.h"
#include "Texts.h"
#include "back.h"

namespace wizard {

TCopyForm* CopyForm = nullptr;

namespace {

// The page's side of the run: what each stage of it changes on the screen.
class PageView : public InstallView {
 public:
  explicit PageView(TCopyForm& page) : page_(page) {}

  void FoldersRead(const SystemFolders& folders) override {
    page_.ProgramsDir = folders.programs;
    page_.WindowsDir = folders.windows;
  }
  void CatchUp() override { Application->ProcessMessages(); }
  void Started() override {
    page_.Prev->SetEnabled(false);
    page_.TotalMeter->Show();
    page_.Filemeter->Show();
    page_.TotalMeter->Repaint();
    page_.Filemeter->Repaint();
    page_.Next->SetEnabled(false);
    page_.Panel1->Show();
  }
  void Extracted() override {
    page_.TotalMeter->SetPercent(100);
    page_.Filemeter->Hide();
    page_.Repaint();
  }
  // The run keeps the thread busy after a status (a shortcut step, a registry step, a pause), so
  // the panel is put on the screen here and kept painted through the pause; a repaint alone would
  // stay in the window's surface until the run ends, and one status would never be seen.
  void ShowStatus(const char* text) override {
    page_.Panel1->SetCaption(text);
    page_.Panel1->Repaint();
    Application->ProcessPaintMessages();
  }
  void Pause(uint32_t ms) override { Application->WaitPainted(ms); }
  void Finished() override {
    page_.Label1->Hide();
    page_.Panel1->SetCaption(kDone);
    page_.Exit->SetTag(1);
    page_.Exit->SetCaption(kRun);
    // The two notes move onto the page and pulse there.
    backform->AlignCenter(page_.AHMFadingLabel1);
    backform->AlignCenter(page_.AHMFadingLabel2);
  }

 private:
  TCopyForm& page_;
};

}  // namespace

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
  bindings_.AddHandler("UnZIP1End", this, &TCopyForm::UnZIP1End);
}

// Finish. The destination is the destination page's label; the registry object is that page's,
// so its root and open key carry over.
void TCopyForm::NextClick(TObject* Sender) {
  PageView view(*this);
  InstallRun(*pathform->Registry, *FStorage, *UnZIP1, *LinkCreator, view)
      .Run(pathform->path->Caption(), pathform->CheckBox1->Checked());
}

InstallPaths TCopyForm::Paths() const {
  return InstallPaths(pathform->path->Caption(), ProgramsDir, WindowsDir);
}

void TCopyForm::CreateLinkz() {
  InstallRun::CreateShortcuts(*LinkCreator, Paths());
}

void TCopyForm::ConfigureRegistry() {
  InstallRun::WriteRegistry(*pathform->Registry, Paths(), pathform->CheckBox1->Checked());
}

void TCopyForm::PrevClick(TObject* Sender) {
  pathform->Show();
  Hide();
}

void TCopyForm::ExitClick(TObject* Sender) {
  switch (Exit->Tag()) {
    case 0:
      ConfirmExit();
      break;
    case 1: {
      // Installed: start the product and end without asking. The product shows its window
      // normally whatever show command it is given.
      Application->Minimize();
      const std::string program = Paths().program;
      ::ShellExecuteA(Handle(), "Open", program.c_str(), "", "", SW_HIDE);
      Application->Terminate();
      break;
    }
    default:
      break;
  }
}

void TCopyForm::UnZIP1Begin(TObject* Sender, const std::string& FN, int32_t Count, bool& Extract) {
  Filemeter->SetCaption(FN);
}

void TCopyForm::UnZIP1Progress(TObject* Sender, uint8_t ProgressByFile, uint8_t ProgressByArchive) {
  Filemeter->SetPercent(ProgressByFile);
  TotalMeter->SetPercent(ProgressByArchive);
}

// The run checks each entry's CRC itself; the page has nothing to show when an entry ends.
void TCopyForm::UnZIP1End(TObject* Sender, const std::string& FN, bool CRC_PASS) {}

}  // namespace wizard
