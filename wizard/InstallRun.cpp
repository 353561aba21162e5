#include "InstallRun.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "ProductNames.h"
#include "Texts.h"
#include "WinHandles.h"
#include "platform.h"
#include "vlqGbls.h"

namespace wizard {

using namespace vlq;

namespace {

// How long one title's windows may take to go before step 1 gives up on them, and the pause
// between two quit requests (a window of another program needs a moment to read the first).
constexpr uint32_t kCloseLimitMs = 3000;
constexpr DWORD kClosePollMs = 10;

// The two kinds of pause of the run: one for closed copies to end, one per status for the user.
constexpr DWORD kSettleMs = 2000;
constexpr uint32_t kStatusPauseMs = 1000;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The entry count the archive's end record declares, as detection read it; -1 without one.
int32_t DeclaredEntries(const TUnZIP& unzip) {
  const TEndRecord& end = unzip.ArchiveInfo().EndRecord;
  if ((unzip.HeadFlag() & hfEndRecord) == 0 || end.Signature != kEndRecordSig) return -1;
  return end.EntriesTotal;
}

// Notes the first entry whose CRC does not check out, for as long as it lives, and passes every
// entry's end on to the handler the component had (the page's).
class DamageWatch {
 public:
  explicit DamageWatch(TUnZIP& unzip) : unzip_(unzip), previous_(unzip.OnEnd) {
    unzip_.OnEnd = [this](TObject* sender, const std::string& name, bool crcPass) {
      if (!crcPass && firstDamaged_.empty()) firstDamaged_ = name;
      if (previous_) previous_(sender, name, crcPass);
    };
  }
  ~DamageWatch() { unzip_.OnEnd = std::move(previous_); }
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  const std::string& FirstDamaged() const { return firstDamaged_; }

 private:
  TUnZIP& unzip_;
  TOnEnd previous_;
  std::string firstDamaged_;
};

// The registry step's entries go in all together or not at all. Each key and value is noted as it
// was before the step touches it; unless the step completes, everything is put back, so that the
// system never lists a product whose entries are only half there (a start-with-Windows value with
// no uninstall entry, say). What an earlier installation registered is restored as it was, since
// its uninstaller finds the product's folder through it.
class RegistryUndo {
 public:
  RegistryUndo() = default;
  RegistryUndo(const RegistryUndo&) = delete;
  RegistryUndo& operator=(const RegistryUndo&) = delete;
  ~RegistryUndo() {
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) Restore(*change);
  }

  // Before `key` (under HKEY_LOCAL_MACHINE, from the root) is opened with creation.
  void BeforeOpen(const char* key) {
    RegKeyHandle found;
    const bool existed = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, fenwisp::FromRoot(key), 0, KEY_READ,
                                         found.put()) == ERROR_SUCCESS;
    if (!existed) changes_.push_back({fenwisp::FromRoot(key), std::nullopt, false, 0, {}});
  }

  // Before value `name` of the open `key` is written.
  void BeforeWrite(HKEY open, const char* key, const char* name) {
    Change change{fenwisp::FromRoot(key), std::string(name), false, 0, {}};
    DWORD size = 0;
    if (::RegQueryValueExA(open, name, nullptr, &change.type, nullptr, &size) == ERROR_SUCCESS) {
      change.data.resize(size);
      change.had_value =
          ::RegQueryValueExA(open, name, nullptr, &change.type, change.data.data(), &size) == ERROR_SUCCESS;
      change.data.resize(size);
    }
    changes_.push_back(std::move(change));
  }

  // The step completed: its entries stay.
  void Keep() { changes_.clear(); }

 private:
  struct Change {
    std::string key;
    std::optional<std::string> value;  // none: the key itself, created by the step
    bool had_value;
    DWORD type;
    std::vector<BYTE> data;
  };

  static void Restore(const Change& change) {
    if (!change.value) {
      if (IsEmpty(change.key)) ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, change.key.c_str());
      return;
    }
    RegKeyHandle key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, change.key.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
      return;
    if (change.had_value) {
      ::RegSetValueExA(key.get(), change.value->c_str(), 0, change.type, change.data.data(),
                       static_cast<DWORD>(change.data.size()));
    } else {
      ::RegDeleteValueA(key.get(), change.value->c_str());
    }
  }

  // A key the step created goes only when nothing else has been put into it meanwhile.
  static bool IsEmpty(const std::string& path) {
    RegKeyHandle key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
      return false;
    DWORD subkeys = 0;
    DWORD values = 0;
    const bool read = ::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                         &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    return read && subkeys == 0 && values == 0;
  }

  std::vector<Change> changes_;
};

// The shortcut writer does not say whether its file was saved; a Start menu without the product
// in it must not pass for a finished installation.
void RequireFile(const std::string& path) {
  if (!plat::FileExists(path)) throw EInstallError(std::string(kCannotCreateFile) + " " + Quoted(path));
}

}  // namespace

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

int CloseWindowsTitled(const std::string& title, uint32_t limitMs) {
  int posts = 0;
  const DWORD start = ::GetTickCount();
  while (::FindWindowA(nullptr, title.c_str()) != nullptr) {
    if (::GetTickCount() - start >= limitMs) break;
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

InstallRun::InstallRun(TRegistry& registry, TFileStorage& store, TUnZIP& unzip, TShellLink& links,
                       InstallView& view)
    : registry_(registry), store_(store), unzip_(unzip), links_(links), view_(view) {}

void InstallRun::Run(const std::string& destination, bool startWithWindows) {
  CloseRunningCopies();
  const SystemFolders folders = ReadSystemFolders();
  view_.FoldersRead(folders);
  Settle();
  view_.Started();

  InstallPaths paths(destination, folders.programs, folders.windows);
  CreateDestination(destination);
  ExtractProduct(destination, paths);
  view_.Extracted();
  MoveUninstaller(paths);

  view_.ShowStatus(kCreatingShortcuts);
  CreateShortcuts(links_, paths);
  view_.Pause(kStatusPauseMs);
  view_.ShowStatus(kConfiguringRegistry);
  WriteRegistry(registry_, paths, startWithWindows);
  view_.Pause(kStatusPauseMs);

  view_.Finished();
}

void InstallRun::CloseRunningCopies() {
  for (const char* title : fenwisp::kClosedWindowTitles) CloseWindowsTitled(title, kCloseLimitMs);
}

SystemFolders InstallRun::ReadSystemFolders() {
  SystemFolders folders;
  registry_.SetRootKey(HKEY_CURRENT_USER);
  registry_.OpenKey(fenwisp::kShellFoldersKey, false);
  folders.programs = registry_.ReadString(fenwisp::kProgramsValue);
  registry_.SetRootKey(HKEY_LOCAL_MACHINE);
  registry_.OpenKey(fenwisp::kCurrentVersionKey, false);
  folders.windows = WindowsFolderOr(registry_.ReadString(fenwisp::kSystemRootValue));
  return folders;
}

void InstallRun::Settle() {
  ::SleepEx(kSettleMs, TRUE);
  view_.CatchUp();
}

// The failure speaks the run-time library's words.
void InstallRun::CreateDestination(const std::string& destination) {
  if (plat::DirectoryExists(destination)) return;
  if (plat::CreateDir(destination)) return;
  uint32_t code = plat::LastError();
  // A folder straight under the root of a drive that does not exist comes back from some systems
  // (Wine) as a missing file; to the user it is the same missing parent as anywhere else.
  if (code == plat::kErrorFileNotFound) code = plat::kErrorPathNotFound;
  throw plat::EInOutError(code);
}

void InstallRun::ExtractProduct(const std::string& destination, const InstallPaths& paths) {
  // A store that cannot write its archive would leave nothing to install.
  if (!store_.SaveToFile(paths.archive)) {
    throw EInstallError(std::string(kCannotCreateFile) + " " + Quoted(paths.archive));
  }
  // Assigning the name classifies the file.
  unzip_.SetArchiveFile(paths.archive);
  unzip_.SetExtractDir(destination + "\\");
  const int32_t declared = DeclaredEntries(unzip_);

  if (!plat::FileExists(paths.archive)) return;
  const DamageWatch watch(unzip_);
  const int32_t begun = unzip_.Extract();
  if (!watch.FirstDamaged().empty()) {
    throw EInstallError(std::string(kCrcFailed) + ": " + Quoted(watch.FirstDamaged()));
  }
  if (begun < declared) {
    throw EInstallError("Only " + std::to_string(begun) + " of the " + std::to_string(declared) + " " +
                        kNotAllExtracted);
  }
}

// The uninstaller's original is deleted only once the copy exists, so that a failed copy does not
// lose it.
void InstallRun::MoveUninstaller(InstallPaths& paths) {
  plat::RemoveFile(paths.archive);
  if (plat::CopyFileTo(paths.shipped_uninstaller, paths.uninstaller, false)) {
    plat::RemoveFile(paths.shipped_uninstaller);
    return;
  }
  // The copy stays where the archive put it. The shortcut and the uninstall entry name that copy,
  // so neither points at a file that is not there; the uninstaller knows how to leave the
  // destination folder behind it when it runs from there. The command drops the extension, as
  // the Windows-folder one does.
  const std::string& kept = paths.shipped_uninstaller;
  paths.uninstaller = kept;
  paths.uninstall_command = Quoted(kept.substr(0, kept.size() - std::strlen(fenwisp::kUninstallerFile)) +
                                   fenwisp::kUninstallerCommandName);
}

void InstallRun::CreateShortcuts(TShellLink& links, const InstallPaths& paths) {
  CreateDirChain(paths.group);
  links.SetProgramFile(paths.program);
  links.SetLinkFile(paths.program_link);
  links.SetDescription(fenwisp::kProgramLinkDescription);
  links.Write();
  RequireFile(paths.program_link);
  // The working folder the first Write filled in stays, so the uninstaller's shortcut starts in
  // the destination folder too.
  links.SetProgramFile(paths.uninstaller);
  links.SetLinkFile(paths.uninstaller_link);
  links.SetDescription(fenwisp::kUninstallerLinkDescription);
  links.Write();
  RequireFile(paths.uninstaller_link);
}

void InstallRun::WriteRegistry(TRegistry& registry, const InstallPaths& paths, bool startWithWindows) {
  RegistryUndo undo;
  const char* opened = nullptr;
  auto open = [&](const char* key) {
    undo.BeforeOpen(key);
    if (!registry.OpenKey(key, true)) throw ERegistryException(std::string("Failed to create key ") + key);
    opened = key;
  };
  auto write = [&](const char* name, const std::string& data) {
    undo.BeforeWrite(registry.CurrentKey(), opened, name);
    registry.WriteString(name, data);
  };
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  open(fenwisp::kProductKey);
  write(fenwisp::kProductValue, paths.program);
  if (startWithWindows) {
    open(fenwisp::kRunKey);
    write(fenwisp::kProductValue, paths.run_command);
  }
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  open(fenwisp::kUninstallKey);
  write(fenwisp::kDisplayNameValue, fenwisp::kFullName);
  write(fenwisp::kUninstallStringValue, paths.uninstall_command);
  undo.Keep();
}

}  // namespace wizard
