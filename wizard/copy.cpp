#include "copy.h"

#include <windows.h>
#include <shellapi.h>

#include "Path.h"
#include "Texts.h"
#include "back.h"
#include "platform.h"
#include "vlqGbls.h"

namespace wizard {

TCopyForm* CopyForm = nullptr;

namespace {

// How long one title's windows may take to go before step 1 gives up on them, and the pause
// between two quit requests (a window of another program needs a moment to read the first).
constexpr uint32_t kCloseLimitMs = 3000;
constexpr DWORD kClosePollMs = 10;

// The two pauses of the run that let the user read the status panel.
constexpr DWORD kSettleMs = 2000;
constexpr DWORD kStatusPauseMs = 1000;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Step 6: one folder, its parent must exist; the failure speaks the run-time library's words.
void CreateDestination(const std::string& folder) {
  if (plat::DirectoryExists(folder)) return;
  if (!plat::CreateDir(folder)) throw plat::EInOutError(plat::LastError());
}

// The entry count the archive's end record declares, as detection read it; -1 without one.
int32_t DeclaredEntries(const TUnZIP& unzip) {
  const TEndRecord& end = unzip.ArchiveInfo().EndRecord;
  if ((unzip.HeadFlag() & hfEndRecord) == 0 || end.Signature != kEndRecordSig) return -1;
  return end.EntriesTotal;
}

}  // namespace

void RegisterWizardComponents() {
  TClassRegistry::Register<TUnZIP>();
  TClassRegistry::Register<TFileStorage>();
  TClassRegistry::Register<TShellLink>();
}

InstallPaths::InstallPaths(const std::string& destination, const std::string& programs,
                           const std::string& windows) {
  using namespace fenwisp;
  archive = destination + "\\temp.zip";
  program = destination + "\\" + kProgramFile;
  shipped_uninstaller = destination + "\\" + kUninstallerFile;
  uninstaller = windows + "\\" + kUninstallerFile;
  group = programs + "\\" + kGroupMakerFolder + "\\" + kGroupFolder + "\\";
  program_link = group + kProgramLink;
  uninstaller_link = group + kUninstallerLink;
  // Both are command lines: unquoted, a space in the path would let Windows start another
  // program ("C:\Program.exe").
  uninstall_command = Quoted(windows + "\\" + kUninstallerCommandName);
  run_command = Quoted(program);
}

int CloseWindowsTitled(const std::string& title, uint32_t limit_ms) {
  int posts = 0;
  const DWORD start = ::GetTickCount();
  while (::FindWindowA(nullptr, title.c_str()) != nullptr) {
    if (::GetTickCount() - start >= limit_ms) break;
    // Looked up again: the window found first may have gone in between.
    if (HWND window = ::FindWindowA(nullptr, title.c_str())) {
      ::PostMessageA(window, WM_QUIT, 0, 0);
      ++posts;
    }
    ::Sleep(kClosePollMs);
  }
  return posts;
}

std::string WindowsFolderOr(const std::string& stored) {
  if (!stored.empty()) return stored;
  char folder[MAX_PATH] = {};
  const UINT n = ::GetSystemWindowsDirectoryA(folder, MAX_PATH);
  return (n == 0 || n >= MAX_PATH) ? std::string() : std::string(folder, n);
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

// Finish: the installation, in this order. The destination is read from the destination page's
// label at each use; the registry object is that page's, so its root and open key carry over.
void TCopyForm::NextClick(TObject* Sender) {
  // 1. Running copies of the product would keep their files from being replaced.
  for (const char* title : fenwisp::kClosedWindowTitles) CloseWindowsTitled(title, kCloseLimitMs);

  // 2. and 3. Where the shortcuts and the uninstaller go.
  TRegistry& registry = *pathform->Registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  registry.OpenKey(fenwisp::kShellFoldersKey, false);
  ProgramsDir = registry.ReadString(fenwisp::kProgramsValue);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  registry.OpenKey(fenwisp::kCurrentVersionKey, false);
  WindowsDir = WindowsFolderOr(registry.ReadString(fenwisp::kSystemRootValue));

  // 4. Give the closed copies a moment to end, and the page a chance to catch up.
  ::SleepEx(kSettleMs, TRUE);
  Application->ProcessMessages();

  // 5. From here on there is no way back and no second run.
  Prev->SetEnabled(false);
  TotalMeter->Show();
  Filemeter->Show();
  TotalMeter->Repaint();
  Filemeter->Repaint();
  Next->SetEnabled(false);
  Panel1->Show();

  // 6. to 10. The product's files.
  InstallPaths paths(pathform->path->Caption(), ProgramsDir, WindowsDir);
  CreateDestination(pathform->path->Caption());
  ExtractProduct(paths);
  TotalMeter->SetPercent(100);
  Filemeter->Hide();
  Repaint();

  // 11. and 12. The archive goes; the uninstaller moves to the Windows folder. Its original is
  // deleted only once the copy exists, so that a failed copy does not lose it.
  plat::RemoveFile(paths.archive);
  if (plat::CopyFileTo(paths.shipped_uninstaller, paths.uninstaller, false)) {
    plat::RemoveFile(paths.shipped_uninstaller);
  }

  // 13. and 14.
  Panel1->SetCaption(kCreatingShortcuts);
  Panel1->Repaint();
  CreateLinkz();
  ::Sleep(kStatusPauseMs);
  Panel1->SetCaption(kConfiguringRegistry);
  Panel1->Repaint();
  ConfigureRegistry();
  ::Sleep(kStatusPauseMs);

  // 15. and 16. Exit becomes Run; the two notes move onto the page and pulse there.
  Label1->Hide();
  Panel1->SetCaption(kDone);
  Exit->SetTag(1);
  Exit->SetCaption(kRun);
  backform->AlignCenter(AHMFadingLabel1);
  backform->AlignCenter(AHMFadingLabel2);
}

void TCopyForm::ExtractProduct(const InstallPaths& paths) {
  // 7. A store that cannot write its archive would leave nothing to install.
  if (!FStorage->SaveToFile(paths.archive)) {
    throw EInstallError(std::string(kCannotCreateFile) + " " + Quoted(paths.archive));
  }
  // 8. Assigning the name classifies the file.
  UnZIP1->SetArchiveFile(paths.archive);
  UnZIP1->SetExtractDir(pathform->path->Caption() + "\\");
  const int32_t declared = DeclaredEntries(*UnZIP1);

  // 9. The meters follow UnZIP1Begin and UnZIP1Progress; UnZIP1End notes a damaged entry.
  if (!plat::FileExists(paths.archive)) return;
  damaged_entry_.clear();
  const int32_t begun = UnZIP1->Extract();
  if (!damaged_entry_.empty()) {
    throw EInstallError(std::string(kCrcFailed) + ": " + Quoted(damaged_entry_));
  }
  if (begun < declared) {
    throw EInstallError("Only " + std::to_string(begun) + " of the " + std::to_string(declared) + " " +
                        kNotAllExtracted);
  }
}

void TCopyForm::CreateLinkz() {
  const InstallPaths paths(pathform->path->Caption(), ProgramsDir, WindowsDir);
  // Whether the group could be made is not looked at: the shortcuts then simply fail to save.
  CreateDirChain(paths.group);
  LinkCreator->SetProgramFile(paths.program);
  LinkCreator->SetLinkFile(paths.program_link);
  LinkCreator->SetDescription(fenwisp::kProgramLinkDescription);
  LinkCreator->Write();
  // The working folder the first Write filled in stays, so the uninstaller's shortcut starts in
  // the destination folder too.
  LinkCreator->SetProgramFile(paths.uninstaller);
  LinkCreator->SetLinkFile(paths.uninstaller_link);
  LinkCreator->SetDescription(fenwisp::kUninstallerLinkDescription);
  LinkCreator->Write();
}

void TCopyForm::ConfigureRegistry() {
  const InstallPaths paths(pathform->path->Caption(), ProgramsDir, WindowsDir);
  TRegistry& registry = *pathform->Registry;
  // A key that cannot be opened leaves the one opened before in place; its values must not land
  // there, so the run ends instead.
  auto open = [&registry](const char* key) {
    if (!registry.OpenKey(key, true)) throw ERegistryException(std::string("Failed to create key ") + key);
  };
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  open(fenwisp::kProductKey);
  registry.WriteString(fenwisp::kProductValue, paths.program);
  if (pathform->CheckBox1->Checked()) {
    open(fenwisp::kRunKey);
    registry.WriteString(fenwisp::kProductValue, paths.run_command);
  }
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  open(fenwisp::kUninstallKey);
  registry.WriteString(fenwisp::kDisplayNameValue, fenwisp::kFullName);
  registry.WriteString(fenwisp::kUninstallStringValue, paths.uninstall_command);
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
      const std::string program = InstallPaths(pathform->path->Caption(), ProgramsDir, WindowsDir).program;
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

void TCopyForm::UnZIP1End(TObject* Sender, const std::string& FN, bool CRC_PASS) {
  if (!CRC_PASS && damaged_entry_.empty()) damaged_entry_ = FN;
}

}  // namespace wizard
