// The install run's own rules on the real Win32 of Wine: the names it composes, the bounded closing
// of running copies, and the Finish handler of the real install page driven against the real file
// system and registry, with the carried archive damaged in the ways that must keep "Done!" away.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Forms.h"
#include "Path.h"
#include "ProductNames.h"
#include "ShellLink.h"
#include "UninstallRegistry.h"
#include "WinHandles.h"
#include "back.h"
#include "copy.h"
#include "license.h"
#include "platform.h"

using namespace wizard;

namespace vlq::test {
namespace {

namespace fs = std::filesystem;

TEST(InstallPaths, ComposedFromTheThreeFoldersAsTheyAre) {
  const InstallPaths normal("C:\\Program Files\\T F", "C:\\Start\\Programs", "C:\\WINDOWS");
  EXPECT_EQ(normal.archive, "C:\\Program Files\\T F\\temp.zip");
  EXPECT_EQ(normal.program, "C:\\Program Files\\T F\\Fenwisp.exe");
  EXPECT_EQ(normal.shipped_uninstaller, "C:\\Program Files\\T F\\Uninstall Fenwisp.exe");
  EXPECT_EQ(normal.uninstaller, "C:\\WINDOWS\\Uninstall Fenwisp.exe");
  EXPECT_EQ(normal.group, "C:\\Start\\Programs\\Tarnwick\\Fenwisp 2000 Pro\\");
  EXPECT_EQ(normal.program_link, "C:\\Start\\Programs\\Tarnwick\\Fenwisp 2000 Pro\\Fenwisp.lnk");
  EXPECT_EQ(normal.uninstaller_link,
            "C:\\Start\\Programs\\Tarnwick\\Fenwisp 2000 Pro\\Uninstall Fenwisp.lnk");
  // Command lines are quoted; the uninstall command carries no extension.
  EXPECT_EQ(normal.uninstall_command, "\"C:\\WINDOWS\\Uninstall Fenwisp\"");
  EXPECT_EQ(normal.run_command, "\"C:\\Program Files\\T F\\Fenwisp.exe\"");

  // Nothing is trimmed: a drive root doubles its backslash, empty folders start at the root.
  const InstallPaths bare("D:\\", "", "");
  EXPECT_EQ(bare.program, "D:\\\\Fenwisp.exe");
  EXPECT_EQ(bare.group, "\\Tarnwick\\Fenwisp 2000 Pro\\");
  EXPECT_EQ(bare.uninstaller, "\\Uninstall Fenwisp.exe");
}

TEST(InstallPaths, TheWindowsFolderFallsBackToTheSystemsOwn) {
  char system[MAX_PATH] = {};
  ::GetSystemWindowsDirectoryA(system, MAX_PATH);
  EXPECT_EQ(WindowsFolderOr(""), system);
  EXPECT_EQ(WindowsFolderOr("E:\\Win"), "E:\\Win");
}

// A top-level window titled `title` on a thread of its own: it either ends its loop on WM_QUIT or
// never looks at its queue again.
class TitledWindow {
 public:
  TitledWindow(const char* title, bool listens) {
    thread_ = std::thread([this, title, listens] {
      // Destroyed on this thread, the one that created it, when the thread ends.
      const WindowHandle w(::CreateWindowExA(0, "STATIC", title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                             nullptr, nullptr, nullptr));
      created_.store(true);
      MSG msg;
      if (listens) {
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
      } else {
        while (!release_.load()) ::Sleep(10);
      }
    });
    while (!created_.load()) ::Sleep(1);
  }
  ~TitledWindow() {
    release_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> created_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

TEST(CloseRunningCopies, QuitsWindowsOfTheTitleAndGivesUpOnOnesThatStay) {
  EXPECT_EQ(CloseWindowsTitled("Fenwisp Help", 2000), 0);  // none open: nothing posted
  {
    TitledWindow window("Fenwisp Help", true);
    EXPECT_GT(CloseWindowsTitled("Fenwisp Help", 5000), 0);
    EXPECT_EQ(::FindWindowA(nullptr, "Fenwisp Help"), nullptr);
  }
  TitledWindow stuck("Fenwisp Help", false);
  const DWORD start = ::GetTickCount();
  CloseWindowsTitled("Fenwisp Help", 300);  // returns: the window no longer holds the caller
  EXPECT_GE(::GetTickCount() - start, 300u);
  EXPECT_NE(::FindWindowA(nullptr, "Fenwisp Help"), nullptr);
}

// --- The Finish handler on the real pages -----------------------------------------------------

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Offset of the index-th central header of a ZIP archive.
size_t CentralHeader(const std::vector<uint8_t>& zip, int index) {
  for (size_t at = 0; at + 4 <= zip.size(); ++at) {
    if (Get32(zip, at) == 0x02014B50 && index-- == 0) return at;
  }
  ADD_FAILURE() << "no central header";
  return 0;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterControlClasses();
    RegisterWizardComponents();
    app_.Initialize();
    app_.CreateForm(backform);
    app_.CreateForm(licform);
    app_.CreateForm(pathform);
    app_.CreateForm(CopyForm);
    dir_ = plat::TempPath() + "vlq-install-test";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    pathform->path->SetCaption(dir_ + "\\Dest");
    const uint8_t* data = CopyForm->FStorage->Data();
    payload_.assign(data, data + CopyForm->FStorage->DataSize());
  }
  void TearDown() override {
    app_.DestroyForms();
    fs::remove_all(dir_);
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Tarnwick");
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp");
    RegKeyHandle key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS,
                        key.put()) == ERROR_SUCCESS) {
      ::RegDeleteValueA(key.get(), "SystemRoot");
      RegKeyHandle run;
      if (::RegOpenKeyExA(key.get(), "Run", 0, KEY_ALL_ACCESS, run.put()) == ERROR_SUCCESS)
        ::RegDeleteValueA(run.get(), "Fenwisp");
    }
    if (!programs_.empty()) fs::remove_all(programs_ + "\\Tarnwick");
  }

  // Puts a changed copy of the carried archive into the store, as if it had been built so.
  void Carry(const std::vector<uint8_t>& zip) {
    const std::string file = dir_ + "\\payload.zip";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
    CopyForm->FStorage->LoadFromFile(file);
  }

  static std::string Dest() { return pathform->path->Caption(); }

  TApplication app_;
  std::string dir_;
  std::vector<uint8_t> payload_;
  std::string programs_;
};

TEST_F(Install, StopsBeforeDoneWhenTheProductWouldNotArriveIntact) {
  const struct {
    const char* what;
    void (*damage)(std::vector<uint8_t>& zip, const std::string& dest);
    std::string message;  // the text the default handler would show, up to the destination
  } cases[] = {
      {"the archive cannot be written",
       [](std::vector<uint8_t>&, const std::string& dest) { fs::create_directories(dest + "\\temp.zip"); },
       "Cannot create file \"<D>\\temp.zip\""},
      {"an entry fails its CRC",
       [](std::vector<uint8_t>& zip, const std::string&) { zip[CentralHeader(zip, 0) + 16] ^= 0x55; },
       "File fails CRC check: \"<D>\\Fenwisp.exe\""},
      {"an entry cannot be begun",
       [](std::vector<uint8_t>& zip, const std::string&) {
         zip[Get32(zip, CentralHeader(zip, 1) + 42) + 3] = 9;
       },
       "Only 1 of the 2 files of the product could be extracted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    std::vector<uint8_t> zip = payload_;
    c.damage(zip, Dest());
    Carry(zip);
    std::string expected = c.message;
    if (size_t at = expected.find("<D>"); at != std::string::npos) expected.replace(at, 3, Dest());
    try {
      CopyForm->NextClick(CopyForm->Next);
      ADD_FAILURE() << "the run went on";
    } catch (const EInstallError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    // The page stays as the failing step left it: no "Done!", no Run, only Exit usable.
    EXPECT_EQ(CopyForm->Panel1->Caption(), "Extracting Files");
    EXPECT_EQ(CopyForm->Exit->Tag(), 0);
    EXPECT_EQ(CopyForm->Exit->Caption(), "Exit");
    EXPECT_FALSE(CopyForm->Next->Enabled());
    EXPECT_FALSE(CopyForm->Prev->Enabled());
    // None of the later steps ran: no uninstaller moved, no entries written.
    EXPECT_FALSE(plat::FileExists(CopyForm->WindowsDir + "\\Uninstall Fenwisp.exe"));
    RegKeyHandle key;
    EXPECT_NE(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarnwick", 0, KEY_READ, key.put()),
              ERROR_SUCCESS);
  }
}

TEST_F(Install, KeepsTheUninstallerWhenItCannotBeCopiedAndRegistersItWhereItStayed) {
  // A stored Windows folder that does not exist: the copy fails.
  const std::string nowhere = dir_ + "\\NoWindows";
  {
    RegKeyHandle key;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                              KEY_ALL_ACCESS, key.put()),
              ERROR_SUCCESS);
    ::RegSetValueExA(key.get(), "SystemRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()),
                     static_cast<DWORD>(nowhere.size() + 1));
  }

  CopyForm->NextClick(CopyForm->Next);
  programs_ = CopyForm->ProgramsDir;

  EXPECT_EQ(CopyForm->WindowsDir, nowhere);
  EXPECT_TRUE(plat::FileExists(Dest() + "\\Uninstall Fenwisp.exe"));
  EXPECT_TRUE(plat::FileExists(Dest() + "\\Fenwisp.exe"));
  EXPECT_FALSE(plat::FileExists(Dest() + "\\temp.zip"));
  EXPECT_EQ(CopyForm->Panel1->Caption(), "Done!");
  EXPECT_EQ(CopyForm->Exit->Tag(), 1);
  EXPECT_EQ(CopyForm->Exit->Caption(), "Run");
  // The uninstall entry names the copy that stayed in the destination, never the missing one.
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp", false));
  EXPECT_EQ(reg.ReadString("UninstallString"), "\"" + Dest() + "\\Uninstall Fenwisp\"");
  TShellLink link(nullptr);
  link.SetLinkFile(programs_ + "\\Tarnwick\\Fenwisp 2000 Pro\\Uninstall Fenwisp.lnk");
  link.Read();
  EXPECT_EQ(link.ProgramFile(), Dest() + "\\Uninstall Fenwisp.exe");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false));
  EXPECT_EQ(reg.ReadString("Fenwisp"), "\"" + Dest() + "\\Fenwisp.exe\"");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick", false));
  EXPECT_EQ(reg.ReadString("Fenwisp"), Dest() + "\\Fenwisp.exe");
}

// The installer opens its keys through TRegistry, from the root; the uninstaller through the
// Win32 calls, relative to a root handle. Both spell them from one header: what the run's registry
// step writes is what the uninstaller reads back and removes, and nothing of it is left.
TEST_F(Install, TheUninstallerReadsAndRemovesWhatTheRunWrote) {
  pathform->CheckBox1->SetChecked(true);
  CopyForm->WindowsDir = "C:\\windows";
  CopyForm->ConfigureRegistry();

  EXPECT_EQ(fenwisp::RecordedProductFolder().value_or("(none)"), Dest());
  EXPECT_EQ(fenwisp::ReadText(HKEY_LOCAL_MACHINE, fenwisp::kRunKey, fenwisp::kProductValue),
            "\"" + Dest() + "\\Fenwisp.exe\"");
  EXPECT_EQ(fenwisp::ReadText(HKEY_LOCAL_MACHINE, fenwisp::kUninstallKey, fenwisp::kUninstallStringValue),
            "\"C:\\windows\\Uninstall Fenwisp\"");

  fenwisp::RemoveRegistryEntries();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey(fenwisp::kProductKey, false));
  EXPECT_FALSE(reg.OpenKey(fenwisp::kUninstallKey, false));
  ASSERT_TRUE(reg.OpenKey(fenwisp::kRunKey, false));  // the system's key stays, without the value
  EXPECT_FALSE(reg.ValueExists(fenwisp::kProductValue));
}

}  // namespace
}  // namespace vlq::test
