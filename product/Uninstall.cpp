// "Uninstall Fenwisp.exe": removes what the installer made, after asking.
//
// The installer leaves the program in the destination folder, this program in
// the Windows folder, a Start-menu group with two shortcuts, the product key's
// value, an optional start-with-Windows value and an uninstall key. This
// program removes exactly those, by their fixed names:
//
//   1. ask for confirmation;
//   2. close a running Fenwisp (its window class and title are the product's);
//   3. delete the product's files in the folder the product key records (only
//      when that record has the installer's form, see UninstallPaths.h) and
//      the folder when it is then empty; a file that will not go stops here,
//      with the registry left intact so that the uninstall can be repeated;
//   4. delete the two shortcuts and the group folders when they are empty;
//   5. delete the registry values and the uninstall key;
//   6. hand the removal of its own file to a helper that waits for this
//      process to end (a running program cannot delete its own image).
//
// The helper is a copy of this program in the temporary folder, started with
// an inherited handle of this process. It learns the file to delete from that
// handle, so nothing it deletes comes from its command line, and it runs
// nothing. Its own copy is left to the system's delete-at-restart list.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "ProductNames.h"
#include "UninstallPaths.h"
#include "UninstallRegistry.h"
#include "WinHandles.h"

namespace fenwisp {
namespace {

constexpr char kCaption[] = "Uninstall " FENWISP_FULL_NAME;
constexpr char kCleanupSwitch[] = "/cleanup-after";
constexpr DWORD kCloseWaitMs = 5000;
constexpr DWORD kParentExitWaitMs = 60000;
constexpr int kDeleteAttempts = 50;
constexpr DWORD kDeleteRetryMs = 100;

std::string ModulePath() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return (n == 0 || n >= MAX_PATH) ? std::string{} : std::string(path, n);
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return path;
  std::string result(full, n);
  char longer[MAX_PATH];
  n = GetLongPathNameA(result.c_str(), longer, MAX_PATH);
  if (n != 0 && n < MAX_PATH) result.assign(longer, n);
  while (result.size() > 3 && result.back() == '\\') result.pop_back();
  return result;
}

bool SamePath(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && SameName(FullPath(a), FullPath(b));
}

std::string SystemWindowsFolder() {
  char dir[MAX_PATH];
  UINT n = GetSystemWindowsDirectoryA(dir, MAX_PATH);
  return (n == 0 || n >= MAX_PATH) ? std::string{} : std::string(dir, n);
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Asks running copies of the product to close and waits a few seconds for
// their processes to end, so that the program file can be deleted.
void CloseRunningProduct() {
  const DWORD start = GetTickCount();
  while (HWND window = FindWindowA(kWindowClass, kWindowTitle)) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= kCloseWaitMs) break;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    const vlq::KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (process) {
      WaitForSingleObject(process.get(), kCloseWaitMs - elapsed);
    } else {
      Sleep(100);
    }
  }
}

// A program's file may stay locked for a moment after its process has ended.
bool DeleteWithRetry(const char* path) {
  for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
    if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_SHARING_VIOLATION) return false;
    Sleep(kDeleteRetryMs);
  }
  return false;
}

struct Result {
  bool files_known = false;  // the product key named a folder of the installer's form
  std::string folder;        // that folder
  std::string undeletable;   // a product file that would not go
  bool folder_kept = false;  // the destination folder still holds other files
  bool remove_self = false;  // this program is one of the files to go
};

// Step 3: the two product names in the recorded folder, never anything else.
void RemoveProductFiles(const std::string& self, Result& result) {
  std::optional<std::string> folder = RecordedProductFolder();
  if (!folder) return;
  result.files_known = true;
  result.folder = *folder;
  for (const char* name : {kProgramFile, kUninstallerFile}) {
    std::string path = *folder + "\\" + name;
    if (SamePath(path, self)) {
      result.remove_self = true;
      continue;
    }
    if (!FileExists(path)) continue;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteWithRetry(path.c_str())) {
      result.undeletable = path;
      return;
    }
  }
  if (!result.remove_self && GetFileAttributesA(folder->c_str()) != INVALID_FILE_ATTRIBUTES)
    result.folder_kept = !RemoveDirectoryA(folder->c_str());
}

// Step 4. The installer took the Programs folder from the same value; when it
// is gone, the shell still knows the folder.
void RemoveShortcuts() {
  std::string programs = ReadText(HKEY_CURRENT_USER, kShellFoldersKey, kProgramsValue);
  if (programs.empty()) {
    char dir[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, dir) == S_OK) programs = dir;
  }
  if (!IsPlainAbsoluteFolder(programs)) return;
  std::string maker = programs + "\\" + kGroupMakerFolder;
  std::string group = maker + "\\" + kGroupFolder;
  DeleteFileA((group + "\\" + kProgramLink).c_str());
  DeleteFileA((group + "\\" + kUninstallerLink).c_str());
  RemoveDirectoryA(group.c_str());
  RemoveDirectoryA(maker.c_str());
}

// The folders this program may live in as the installer placed it: the
// Windows folder the installer read ("SystemRoot" when set, else the
// system's), and the destination folder when the move there failed.
bool IsInstalledCopy(const std::string& self, const Result& result) {
  if (!SameName(FileNamePart(self), kUninstallerFile)) return false;
  std::string folder(FolderPart(self));
  return result.remove_self || SamePath(folder, SystemWindowsFolder()) ||
         SamePath(folder, ReadText(HKEY_LOCAL_MACHINE, kCurrentVersionKey, kSystemRootValue));
}

// Step 6: start the helper on a temporary copy of this program.
void StartSelfRemoval(const std::string& self) {
  char temp_dir[MAX_PATH];
  char helper[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, temp_dir);
  bool started = false;
  if (n != 0 && n < MAX_PATH && GetTempFileNameA(temp_dir, "fwu", 0, helper) != 0) {
    vlq::KernelHandle me;
    if (CopyFileA(self.c_str(), helper, FALSE) &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), me.put(),
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
      std::string command = std::string("\"") + helper + "\" " + kCleanupSwitch + " " +
                            std::to_string(reinterpret_cast<std::uintptr_t>(me.get()));
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      started = CreateProcessA(helper, command.data(), nullptr, nullptr, TRUE, 0, nullptr, temp_dir, &startup,
                               &process);
      // Neither handle is of use here: the helper waits on this process, not the other way.
      const vlq::ProcessHandles helperHandles =
          started ? vlq::ProcessHandles(process) : vlq::ProcessHandles();
    }
    if (!started) DeleteFileA(helper);
  }
  if (!started) MoveFileExA(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The helper's side: wait for the uninstaller to end, then delete its file.
int RunCleanupHelper(const char* handle_text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(handle_text, &end, 10);
  if (end == handle_text || *end != '\0' || value == 0) return 1;
  vlq::KernelHandle parent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)));
  char image[MAX_PATH];
  DWORD size = MAX_PATH;
  if (!QueryFullProcessImageNameA(parent.get(), 0, image, &size)) return 1;
  if (!SameName(FileNamePart(image), kUninstallerFile)) return 1;
  if (WaitForSingleObject(parent.get(), kParentExitWaitMs) != WAIT_OBJECT_0) return 1;
  parent.reset();
  DeleteWithRetry(image);
  // Left by a run from the destination folder: that folder goes too once empty.
  RemoveDirectoryA(std::string(FolderPart(image)).c_str());
  char temp_dir[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, temp_dir);
  std::string self = ModulePath();
  if (n != 0 && n < MAX_PATH && SamePath(std::string(FolderPart(self)), temp_dir))
    MoveFileExA(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return 0;
}

int RunUninstall() {
  if (MessageBoxA(nullptr,
                  "Are you sure you want to completely remove " FENWISP_FULL_NAME
                  " and all of its components?",
                  kCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1 | MB_SETFOREGROUND) != IDYES)
    return 1;

  const std::string self = FullPath(ModulePath());
  // The current folder would keep the destination folder from going.
  std::string windows = SystemWindowsFolder();
  if (!windows.empty()) SetCurrentDirectoryA(windows.c_str());

  CloseRunningProduct();
  Result result;
  RemoveProductFiles(self, result);
  if (!result.undeletable.empty()) {
    std::string text = "The file\n" + result.undeletable + "\ncould not be removed. Close " + kWindowTitle +
                       " and run the uninstaller again.\n\nNothing else was changed.";
    MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
    return 2;
  }
  RemoveShortcuts();
  RemoveRegistryEntries();

  std::string text = FENWISP_FULL_NAME " was removed from your computer.";
  UINT icon = MB_ICONINFORMATION;
  if (!result.files_known) {
    text +=
        "\n\nThe program folder was not recorded in the form the installer writes, so no program files were "
        "removed.";
    icon = MB_ICONWARNING;
  } else if (result.folder_kept) {
    text += "\n\nThe folder " + result.folder + " holds other files and was kept.";
  }
  MessageBoxA(nullptr, text.c_str(), kCaption, MB_OK | icon);

  if (IsInstalledCopy(self, result)) StartSelfRemoval(self);
  return 0;
}

}  // namespace
}  // namespace fenwisp

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc == 3 && std::string_view(__argv[1]) == fenwisp::kCleanupSwitch)
    return fenwisp::RunCleanupHelper(__argv[2]);
  return fenwisp::RunUninstall();
}
