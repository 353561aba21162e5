// The stand-in product and its uninstaller, run for real in a Wine prefix of their own with a
// display: the program as the installer starts and stops it, the uninstaller on an installation
// laid out the way the installer leaves it, its dialogs answered through their buttons.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ProductNames.h"
#include "UninstallPaths.h"
#include "WinHandles.h"

namespace vlq::test {
namespace {

using namespace fenwisp;

// ---------------------------------------------------------------------------------------------
// Which product-key values the uninstaller deletes files under.

TEST(ProductFolder, AcceptsOnlyTheInstallersFormWithAPlainAbsoluteFolder) {
  // Each case pairs a registry value with the folder expected back. Accepted cases keep the
  // value's own letter case, as the second case shows.
  const struct {
    const char* value;
    const char* folder;  // nullptr: refused
  } cases[] = {
      {"C:\\Program Files\\Tarnwick Fenwisp\\Fenwisp.exe", "C:\\Program Files\\Tarnwick Fenwisp"},
      {"c:\\program files\\tarnwick fenwisp\\FENWISP.EXE", "c:\\program files\\tarnwick fenwisp"},
      {"D:\\Fenwisp.exe", "D:"},
      {"\\\\server\\share\\apps\\Fenwisp.exe", "\\\\server\\share\\apps"},
      {"", nullptr},
      {"Fenwisp.exe", nullptr},                                     // no folder
      {"\\Tarnwick Fenwisp\\Fenwisp.exe", nullptr},                 // relative to the current drive
      {"Tarnwick\\Fenwisp.exe", nullptr},                           // relative
      {"C:Tarnwick\\Fenwisp.exe", nullptr},                         // relative to a drive's folder
      {"C:\\Program Files\\Tarnwick Fenwisp\\Other.exe", nullptr},  // not the product's name
      {"C:\\Program Files\\Tarnwick Fenwisp\\Fenwisp.exe.bak", nullptr},
      {"\"C:\\Program Files\\Tarnwick Fenwisp\\Fenwisp.exe\"", nullptr},  // a command line
      {"C:\\Program Files\\..\\Windows\\Fenwisp.exe", nullptr},
      {"C:\\Program Files\\.\\Fenwisp.exe", nullptr},
      {"C:\\Program Files\\\\Fenwisp.exe", nullptr},
      {"C:\\Program Files/Other\\Fenwisp.exe", nullptr},
      {"C:\\Tarnwick*\\Fenwisp.exe", nullptr},
      {"C:\\Tarnwick:stream\\Fenwisp.exe", nullptr},
      {"\\\\?\\C:\\Tarnwick\\Fenwisp.exe", nullptr},
      {"\\\\.\\C:\\Tarnwick\\Fenwisp.exe", nullptr},
      {"\\\\server\\Fenwisp.exe", nullptr},  // a server without a share
      {"C:\\Tar\nwick\\Fenwisp.exe", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<std::string> folder = ProductFolderFromProgramPath(c.value);
    if (c.folder == nullptr) {
      EXPECT_FALSE(folder.has_value()) << c.value;
    } else {
      // value_or substitutes a text that equals no expected folder, so a refusal shows as a
      // failure with the value, and nothing throws.
      EXPECT_EQ(folder.value_or("(refused)"), c.folder) << c.value;
    }
  }
  // "C:\" plus 260 characters plus "\Fenwisp.exe" makes 275 characters. These are all plain, but
  // together they pass the 260 limit.
  EXPECT_FALSE(ProductFolderFromProgramPath("C:\\" + std::string(260, 'x') + "\\Fenwisp.exe").has_value());
}

// ---------------------------------------------------------------------------------------------
// Helpers over the prefix

bool Exists(const std::string& path) {
  // The attribute query succeeds for folders as well as files, so this serves for both.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps. The
    // condition is polled every 50 ms.
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(50);
  }
  return true;
}

std::string WindowsFolder() {
  char dir[MAX_PATH];
  // The result is not checked.
  GetSystemWindowsDirectoryA(dir, MAX_PATH);
  return dir;
}

// Reads through a 1024-byte buffer with one byte held back, so the text always ends in zero. When
// present is given, it reports whether the read succeeded, which tells a missing value apart from
// an empty one.
std::string ReadText(HKEY root, const char* path, const char* name, bool* present = nullptr) {
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  LONG status = RegGetValueA(root, FromRoot(path), name, RRF_RT_REG_SZ, nullptr, data, &size);
  if (present) *present = status == ERROR_SUCCESS;
  return data;
}

bool KeyExists(HKEY root, const char* path) {
  RegKeyHandle key;
  // Only whether the key opens is reported.
  return RegOpenKeyExA(root, FromRoot(path), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

void WriteText(HKEY root, const char* path, const char* name, const std::string& data) {
  RegKeyHandle key;
  // A failed ASSERT here ends only this helper, not the calling test.
  ASSERT_EQ(RegCreateKeyExA(root, FromRoot(path), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)),
            ERROR_SUCCESS);
}

bool CopyInto(const char* source, const std::string& target) {
  // FALSE lets the copy overwrite an existing target.
  return CopyFileA(source, target.c_str(), FALSE);
}

// The top-level window of a process with the given title, or null.
HWND FindProcessWindow(DWORD pid, const char* title) {
  // The callback cannot capture anything, because it must convert to a plain function pointer. The
  // search state therefore travels through the LPARAM.
  struct Search {
    DWORD pid;
    const char* title;
    HWND found;
  } search{pid, title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        // The window must match the process id, the exact title and visibility. Returning FALSE
        // stops the enumeration at the first match.
        if (owner == s->pid && std::string(text) == s->title && IsWindowVisible(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for the process's message box and presses one of its buttons; returns the box's text.
std::string AnswerMessageBox(DWORD pid, const char* caption, int button) {
  HWND box = nullptr;
  // The assignment inside the condition keeps the found window for the steps below.
  if (!WaitFor([&] { return (box = FindProcessWindow(pid, caption)) != nullptr; }, 20000)) return "(no box)";
  char text[1024] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the message's static control
  // Posting a BN_CLICKED command acts like a press of the button. PostMessageA returns without
  // waiting on the box's modal loop.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  // The next box has the same caption: make sure this one is gone before looking for it.
  if (!WaitFor([&] { return !IsWindow(box); }, 10000)) return "(box stayed open)";
  // The text was read before the click, while the box still existed.
  return text;
}

// ---------------------------------------------------------------------------------------------
// Fenwisp.exe

TEST(Fenwisp, ShowsNormallyWhenStartedHiddenAndEndsOnQuit) {
  // As the installer's Run button does: the shell's "Open" with SW_HIDE.
  SHELLEXECUTEINFOA run{};
  run.cbSize = sizeof run;
  // SEE_MASK_NOCLOSEPROCESS makes the shell return the process handle used for the wait at the
  // end.
  run.fMask = SEE_MASK_NOCLOSEPROCESS;
  run.lpVerb = "Open";
  run.lpFile = FENWISP_EXE;
  run.lpParameters = "";
  run.lpDirectory = "";
  run.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExA(&run));
  const KernelHandle process(run.hProcess);
  ASSERT_TRUE(process);
  HWND window = nullptr;
  // The window is found by its title alone, as the installer finds it.
  ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(nullptr, kWindowTitle)) != nullptr; }, 20000));
  // Although started with SW_HIDE, the window must become visible within 5 seconds and be neither
  // minimized nor maximized.
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window) != FALSE; }, 5000));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_FALSE(IsZoomed(window));
  char class_name[64] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  EXPECT_STREQ(class_name, kWindowClass);

  // As the installer's first step does: WM_QUIT posted to the window found by its title.
  PostMessageA(window, WM_QUIT, 0, 0);
  // WM_QUIT posted straight to the window ends its message loop, and the process must then exit
  // within 10 seconds.
  EXPECT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(FindWindowA(nullptr, kWindowTitle), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The uninstaller on an installation laid out as the installer leaves it

class Uninstaller : public testing::Test {
 protected:
  void SetUp() override {
    destination_ = "C:\\Program Files\\Tarnwick Fenwisp Test";
    // The result is not checked when the folder already exists. Only the copy below must succeed.
    CreateDirectoryA(destination_.c_str(), nullptr);
    ASSERT_TRUE(CopyInto(FENWISP_EXE, destination_ + "\\" + kProgramFile));
    // The uninstaller goes into the Windows folder, where UninstallString points.
    uninstaller_ = WindowsFolder() + "\\" + kUninstallerFile;
    ASSERT_TRUE(CopyInto(UNINSTALLER_EXE, uninstaller_));

    // The Start menu Programs folder comes from the current user's shell folders key. Without it
    // the test stops.
    programs_ = ReadText(HKEY_CURRENT_USER, kShellFoldersKey, kProgramsValue);
    ASSERT_FALSE(programs_.empty());
    maker_ = programs_ + "\\" + kGroupMakerFolder;
    group_ = maker_ + "\\" + kGroupFolder;
    CreateDirectoryA(maker_.c_str(), nullptr);
    CreateDirectoryA(group_.c_str(), nullptr);
    // Each temporary ofstream writes and closes its placeholder file within the one statement.
    for (const char* link : {kProgramLink, kUninstallerLink}) std::ofstream(group_ + "\\" + link) << "link";

    const std::string program = destination_ + "\\" + kProgramFile;
    // The value is folder + "\" + kProgramFile, the form ProductFolderFromProgramPath accepts.
    WriteText(HKEY_LOCAL_MACHINE, kProductKey, kProductValue, program);
    WriteText(HKEY_LOCAL_MACHINE, kRunKey, kProductValue, "\"" + program + "\"");
    WriteText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", kFullName);
    // The quoted path has no extension. CreateProcessA appends ".exe" to such a file name.
    WriteText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString",
              "\"" + WindowsFolder() + "\\Uninstall Fenwisp\"");
  }
  // The cleanup runs whatever the test left behind, and calls on items already gone simply fail.
  // Files go before their folders and values before their keys, because RemoveDirectoryA needs an
  // empty folder and RegDeleteKeyA a key without subkeys.
  void TearDown() override {
    DeleteFileA((destination_ + "\\" + kProgramFile).c_str());
    DeleteFileA((destination_ + "\\keep.txt").c_str());
    RemoveDirectoryA(destination_.c_str());
    DeleteFileA(uninstaller_.c_str());
    for (const char* link : {kProgramLink, kUninstallerLink}) DeleteFileA((group_ + "\\" + link).c_str());
    RemoveDirectoryA(group_.c_str());
    RemoveDirectoryA(maker_.c_str());
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, FromRoot(kProductKey), kProductValue);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, FromRoot(kProductKey));
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, FromRoot(kRunKey), kProductValue);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, FromRoot(kUninstallKey));
  }

  // Starts the installed uninstaller as the system's list of programs would, from its command line.
  ProcessHandles Start() {
    std::string command = ReadText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The command line is passed as a writable buffer, as CreateProcess requires.
    const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    EXPECT_TRUE(started) << command;
    // On failure the test is already marked failed, and an empty ProcessHandles comes back.
    return started ? ProcessHandles(process) : ProcessHandles();
  }
  // Waits for the process to end and lets its handles go.
  static DWORD Finish(ProcessHandles& process) {
    // This starting value stays when the process does not end within 20 seconds, so the exit-code
    // checks then fail.
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(process.process.get(), 20000) == WAIT_OBJECT_0)
      GetExitCodeProcess(process.process.get(), &code);
    // Assigning an empty ProcessHandles lets the old handles go.
    process = ProcessHandles();
    return code;
  }

  std::string destination_, uninstaller_, programs_, maker_, group_;
};

TEST_F(Uninstaller, RemovesEverythingTheInstallerMadeAndThenItself) {
  // A running copy of the program is closed first, so that its file can go.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  std::string program = destination_ + "\\" + kProgramFile;
  ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &started));
  ProcessHandles product(started);
  // The program's window must exist before the uninstaller starts, so there is a running copy for
  // it to close.
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(product.id, kWindowTitle) != nullptr; }, 20000));

  ProcessHandles process = Start();
  const char* caption = "Uninstall " FENWISP_FULL_NAME;
  // The first box asks for confirmation and gets Yes. The second reports the result and gets OK.
  EXPECT_NE(AnswerMessageBox(process.id, caption, IDYES).find("remove"), std::string::npos);
  EXPECT_NE(AnswerMessageBox(process.id, caption, IDOK).find("was removed"), std::string::npos);
  EXPECT_EQ(Finish(process), 0u);
  // The product ends with code 0, so it was closed in an orderly way and not killed.
  EXPECT_EQ(Finish(product), 0u);

  EXPECT_FALSE(Exists(destination_ + "\\" + kProgramFile));
  EXPECT_FALSE(Exists(destination_));
  EXPECT_FALSE(Exists(group_ + "\\" + kProgramLink));
  EXPECT_FALSE(Exists(group_));
  EXPECT_FALSE(Exists(maker_));
  bool present = true;
  ReadText(HKEY_LOCAL_MACHINE, kProductKey, kProductValue, &present);
  EXPECT_FALSE(present);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProductKey));
  ReadText(HKEY_LOCAL_MACHINE, kRunKey, kProductValue, &present);
  EXPECT_FALSE(present);
  // Only the value is removed; the Run key itself stays.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kRunKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  // The uninstall key's parent must survive, because only the one key is deleted.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::string(FolderPart(kUninstallKey)).c_str()));
  // Its own copy goes once it has ended.
  EXPECT_TRUE(WaitFor([&] { return !Exists(uninstaller_); }, 15000));
}

TEST_F(Uninstaller, KeepsADestinationHoldingOtherFiles) {
  // An extra file in the destination must keep that folder from being removed.
  std::ofstream(destination_ + "\\keep.txt") << "mine";
  ProcessHandles process = Start();
  const char* caption = "Uninstall " FENWISP_FULL_NAME;
  AnswerMessageBox(process.id, caption, IDYES);
  EXPECT_NE(AnswerMessageBox(process.id, caption, IDOK).find("was kept"), std::string::npos);
  EXPECT_EQ(Finish(process), 0u);
  EXPECT_FALSE(Exists(destination_ + "\\" + kProgramFile));
  EXPECT_TRUE(Exists(destination_ + "\\keep.txt"));
  // The uninstaller deletes its own copy in this case as well.
  EXPECT_TRUE(WaitFor([&] { return !Exists(uninstaller_); }, 15000));
}

TEST_F(Uninstaller, AnsweringNoChangesNothing) {
  ProcessHandles process = Start();
  AnswerMessageBox(process.id, "Uninstall " FENWISP_FULL_NAME, IDNO);
  // Answering No ends the uninstaller with code 1.
  EXPECT_EQ(Finish(process), 1u);
  // The short pause gives any late deletion time to show before the checks.
  Sleep(500);
  EXPECT_TRUE(Exists(destination_ + "\\" + kProgramFile));
  EXPECT_TRUE(Exists(group_ + "\\" + kProgramLink));
  EXPECT_TRUE(Exists(uninstaller_));
  bool present = false;
  ReadText(HKEY_LOCAL_MACHINE, kRunKey, kProductValue, &present);
  EXPECT_TRUE(present);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// A product key pointing elsewhere does not make the uninstaller delete there.
TEST_F(Uninstaller, LeavesFilesAloneWhenTheRecordedPathIsNotTheInstallersForm) {
  // A folder outside the installation holds a file with the product's name.
  const std::string victim = "C:\\Victim";
  CreateDirectoryA(victim.c_str(), nullptr);
  std::ofstream(victim + "\\Fenwisp.exe") << "not ours";
  // The ".." parts make ProductFolderFromProgramPath refuse this value.
  WriteText(HKEY_LOCAL_MACHINE, kProductKey, kProductValue, destination_ + "\\..\\..\\Victim\\Fenwisp.exe");
  ProcessHandles process = Start();
  const char* caption = "Uninstall " FENWISP_FULL_NAME;
  AnswerMessageBox(process.id, caption, IDYES);
  EXPECT_NE(AnswerMessageBox(process.id, caption, IDOK).find("no program files were removed"),
            std::string::npos);
  EXPECT_EQ(Finish(process), 0u);
  // Neither folder loses its file, yet the registry entries are still removed, as the missing
  // uninstall key shows.
  EXPECT_TRUE(Exists(victim + "\\Fenwisp.exe"));
  EXPECT_TRUE(Exists(destination_ + "\\" + kProgramFile));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  // TearDown does not know this folder, so the test removes it itself.
  DeleteFileA((victim + "\\Fenwisp.exe").c_str());
  RemoveDirectoryA(victim.c_str());
}

}  // namespace
}  // namespace vlq::test
