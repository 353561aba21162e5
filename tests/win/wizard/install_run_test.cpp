// The install run's steps on their own, with no wizard on the screen: a payload store, an
// extraction component and a shortcut writer of the test's own, the real registry, files and shell
// links of the test's Wine prefix, and a view that notes what the world looked like each time the
// run showed something.
#include <windows.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "InstallRun.h"
#include "ProductNames.h"
#include "Registry.h"
#include "UninstallRegistry.h"
#include "WinHandles.h"
#include "platform.h"

namespace vlq::test {
namespace {

namespace fs = std::filesystem;
using wizard::InstallPaths;
using wizard::InstallRun;
using wizard::SystemFolders;

// Opens without creating (the false), relative to HKEY_LOCAL_MACHINE, so asking about a key never
// makes it.
bool KeyExists(const char* key) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  return reg.OpenKey(key, false);
}

// Takes every right but reading away from a key under HKEY_LOCAL_MACHINE (created if missing) for
// as long as it lives; its owner may always give them back.
class LockedKey {
 public:
  // READ_CONTROL and WRITE_DAC are what reading the old DACL and setting the new one take; a key
  // that was missing is created here and still exists after the lock ends.
  explicit LockedKey(const char* key) {
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, fenwisp::FromRoot(key), 0, nullptr, 0, READ_CONTROL | WRITE_DAC,
                      nullptr, key_.put(), nullptr);
    // The first call, with no buffer, only reports the size; the second fills rights_ with the
    // descriptor that the destructor writes back.
    DWORD size = 0;
    ::RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    rights_.resize(size);
    ::RegGetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, rights_.data(), &size);
    // A protected DACL (no inherited entries) with one allow entry, key read for Everyone, so
    // creating subkeys or values below this key fails.
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly,
                                                           nullptr);
    // Frees the converted descriptor when the constructor returns, after it has been applied.
    const LocalMemory ownedReadOnly(readOnly);
    ::RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, readOnly);
  }
  // Restores the saved DACL, so later passes and TearDown's cleanup can write to and delete the
  // key again.
  ~LockedKey() { ::RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, rights_.data()); }
  LockedKey(const LockedKey&) = delete;
  LockedKey& operator=(const LockedKey&) = delete;

 private:
  RegKeyHandle key_;
  std::vector<BYTE> rights_;
};

// Records each call of the run, with the state of the files, shortcuts and registry at that moment.
class RecordingView : public wizard::InstallView {
 public:
  // Keeps a reference, not a copy: the fixture fills paths_ after the view exists, and each Note
  // sees what it holds at that moment.
  explicit RecordingView(const std::optional<InstallPaths>& paths) : paths_(paths) {}

  void FoldersRead(const SystemFolders& f) override {
    folders = f;
    Note("folders");
  }
  void CatchUp() override { Note("catch up"); }
  void Started() override { Note("started"); }
  void Extracted() override { Note("extracted"); }
  void ShowStatus(const char* text) override { Note(std::string("status ") + text); }
  void Pause(uint32_t ms) override { Note("pause " + std::to_string(ms)); }
  void Finished() override { Note("finished"); }

  SystemFolders folders;
  std::vector<std::string> calls;

 private:
  // One letter per thing the run makes, in the order it makes them; '-' while it is missing.
  //   A archive  P program  U uninstaller moved  L both shortcuts  R registry entries
  void Note(const std::string& call) {
    // Example: "extracted AP---" means the archive and the program exist and nothing later does
    // yet.
    std::string state = "-----";
    // While paths_ is empty nothing is checked, so a note made while the folders are read always
    // shows "-----".
    if (paths_) {
      if (plat::FileExists(paths_->archive)) state[0] = 'A';
      if (plat::FileExists(paths_->program)) state[1] = 'P';
      // U needs the uninstaller in its new place and none left at the shipped place, which tells a
      // move from a copy.
      if (plat::FileExists(paths_->uninstaller) && !plat::FileExists(paths_->shipped_uninstaller))
        state[2] = 'U';
      if (plat::FileExists(paths_->program_link) && plat::FileExists(paths_->uninstaller_link))
        state[3] = 'L';
      // R only when both the product key and the uninstall key exist.
      if (KeyExists(fenwisp::kProductKey) && KeyExists(fenwisp::kUninstallKey)) state[4] = 'R';
    }
    calls.push_back(call + " " + state);
  }

  // Must not outlive the optional it refers to; in InstallSteps, paths_ is declared before view_,
  // so it is built first and destroyed last.
  const std::optional<InstallPaths>& paths_;
};

class InstallSteps : public ::testing::Test {
 protected:
  // Initialises COM on the test thread, paired with the CoUninitialize at the end of TearDown.
  void SetUp() override {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    dir_ = plat::TempPath() + "vlq-install-steps";
    // Removed first so leftovers of an earlier failed run cannot show up as already made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_.LoadFromFile(PRODUCT_PAYLOAD);
    // The install page's design settings.
    unzip_.SetConfirmOverwrites(false);
    unzip_.FileSpec()->Add("*.*");
    // Cleared here as well, so the R letter and the registry checks start from no entries.
    fenwisp::RemoveRegistryEntries();
  }
  void TearDown() override {
    fenwisp::RemoveRegistryEntries();
    fs::remove_all(dir_);
    // The uninstaller and both links lie outside dir_, in the Windows and Programs folders, so
    // only a test that set paths_ has them to delete.
    if (paths_) {
      ::DeleteFileA(paths_->uninstaller.c_str());
      ::DeleteFileA(paths_->program_link.c_str());
      ::DeleteFileA(paths_->uninstaller_link.c_str());
      fs::remove_all(fs::path(paths_->group).parent_path().parent_path());
    }
    ::CoUninitialize();
  }

  std::string Dest() const { return dir_ + "\\Dest"; }

  std::string dir_;
  TRegistry registry_;
  TFileStorage store_{nullptr};
  TUnZIP unzip_{nullptr};
  TShellLink links_{nullptr};
  std::optional<InstallPaths> paths_;  // where a whole run puts things
  RecordingView view_{paths_};
};

TEST_F(InstallSteps, RunShowsEachStageOnlyOnceItsWorkIsDoneAndTheNextOneNotBegun) {
  // Where the run will put things is known only once it has read the folders.
  InstallRun run(registry_, store_, unzip_, links_, view_);
  const SystemFolders folders = run.ReadSystemFolders();
  // InstallPaths takes the destination, the Programs folder and the Windows folder in that order;
  // set here, it lets every later note check the real places.
  paths_.emplace(Dest(), folders.programs, folders.windows);

  run.Run(Dest(), true);

  EXPECT_EQ(view_.folders.programs, folders.programs);
  EXPECT_EQ(view_.folders.windows, folders.windows);
  // Each letter first shows at the note after its step: the archive is gone once the uninstaller
  // has moved, the links appear only at the pause after their status, and the registry only at the
  // second pause.
  const std::vector<std::string> expected = {
      "folders -----",
      "catch up -----",
      "started -----",
      "extracted AP---",
      "status Creating Start Menu Shortcuts -PU--",
      "pause 1000 -PUL-",
      "status Configuring System Registry -PUL-",
      "pause 1000 -PULR",
      "finished -PULR",
  };
  EXPECT_EQ(view_.calls, expected);
}

TEST_F(InstallSteps, ReadingTheFoldersLeavesTheWindowsKeyOpenForTheRegistryStep) {
  InstallRun run(registry_, store_, unzip_, links_, view_);
  const SystemFolders folders = run.ReadSystemFolders();
  TRegistry shell;
  shell.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(shell.OpenKey(fenwisp::kShellFoldersKey, false));
  EXPECT_EQ(folders.programs, shell.ReadString(fenwisp::kProgramsValue));
  TRegistry current_version;
  current_version.SetRootKey(HKEY_LOCAL_MACHINE);
  current_version.OpenKey(fenwisp::kCurrentVersionKey, false);
  // WindowsFolderOr puts the system's own Windows folder in place of an empty stored value.
  EXPECT_EQ(folders.windows, wizard::WindowsFolderOr(current_version.ReadString(fenwisp::kSystemRootValue)));
  // The run's registry object is left on HKEY_LOCAL_MACHINE at the CurrentVersion key.
  EXPECT_EQ(registry_.GetRootKey(), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(registry_.CurrentPath(), fenwisp::FromRoot(fenwisp::kCurrentVersionKey));
}

TEST_F(InstallSteps, CreatesTheDestinationAsOneFolderUnderAnExistingParent) {
  const struct {
    const char* what;
    std::string folder;
    const char* error;  // nullptr: the folder exists afterwards
  } cases[] = {
      {"a new folder", Dest(), nullptr},
      {"an existing folder, used as it is", Dest(), nullptr},
      {"a missing parent", dir_ + "\\Missing\\Dest", "Invalid filename"},
      {"a drive that does not exist", "Q:\\Dest", "Invalid filename"},
  };
  // Order matters: the first case creates Dest, so the second finds it already there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      InstallRun::CreateDestination(c.folder);
      EXPECT_EQ(c.error, nullptr);
      EXPECT_TRUE(plat::DirectoryExists(c.folder));
    } catch (const plat::EInOutError& e) {
      // An unexpected throw is compared with "(no error)", so the failure message shows the text
      // that came up.
      EXPECT_STREQ(e.what(), c.error ? c.error : "(no error)");
      // A failed creation must leave no folder behind.
      EXPECT_FALSE(plat::DirectoryExists(c.folder));
    }
  }
}

TEST_F(InstallSteps, MovesTheUninstallerOnlyWhereTheCopyArrives) {
  const struct {
    const char* what;
    std::string windows;
    bool moved;
  } cases[] = {
      {"an existing Windows folder", dir_ + "\\Win", true},
      {"a Windows folder that is missing", dir_ + "\\NoWin", false},
  };
  // Only the first case's Windows folder is made; NoWin stays missing so the move there cannot
  // arrive.
  fs::create_directories(dir_ + "\\Win");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Dest is made fresh for each case and removed at its end, so the archive and the shipped
    // uninstaller start over.
    fs::create_directories(Dest());
    // dir_ is passed as the Programs folder.
    InstallPaths paths(Dest(), dir_, c.windows);
    std::ofstream(paths.archive) << "zip";
    std::ofstream(paths.shipped_uninstaller) << "uninstaller";
    InstallRun::MoveUninstaller(paths);
    EXPECT_FALSE(plat::FileExists(paths.archive));
    EXPECT_EQ(plat::FileExists(c.windows + "\\Uninstall Fenwisp.exe"), c.moved);
    EXPECT_EQ(plat::FileExists(Dest() + "\\Uninstall Fenwisp.exe"), !c.moved);  // never lost
    // What the shortcut and the uninstall entry will name is the copy that is there.
    EXPECT_TRUE(plat::FileExists(paths.uninstaller));
    const std::string folder = c.moved ? c.windows : Dest();
    EXPECT_EQ(paths.uninstaller, folder + "\\Uninstall Fenwisp.exe");
    EXPECT_EQ(paths.uninstall_command, "\"" + folder + "\\Uninstall Fenwisp\"");
    fs::remove_all(Dest());
  }
}

TEST_F(InstallSteps, ShortcutsPointAtTheProductAndBothStartInTheDestination) {
  const std::string programs = dir_ + "\\Programs";
  fs::create_directories(programs);
  const InstallPaths paths(Dest(), programs, "C:\\windows");
  InstallRun::CreateShortcuts(links_, paths);

  const struct {
    std::string link, target, description;
  } links[] = {
      {paths.program_link, Dest() + "\\Fenwisp.exe", "Fenwisp"},
      {paths.uninstaller_link, "C:\\windows\\Uninstall Fenwisp.exe", "Uninstall Tarnwick Fenwisp 2000 Pro"},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.link);
    TShellLink read(nullptr);
    read.SetLinkFile(l.link);
    read.Read();
    EXPECT_EQ(read.ProgramFile(), l.target);
    EXPECT_EQ(read.Description(), l.description);
    // Both links, the uninstaller's too, start in the destination, with a trailing backslash.
    EXPECT_EQ(read.WorkingDirectory(), Dest() + "\\");
  }
}

TEST_F(InstallSteps, RegistryEntriesAreTheSameAfterASecondRunAndRunOnlyWhenAsked) {
  const InstallPaths paths("C:\\Fen wisp", "", "C:\\windows");
  // The two true passes show that a second write leaves the same values; the false pass checks
  // that Run then lacks the product value, which reads back as empty.
  for (bool start_with_windows : {true, true, false}) {
    SCOPED_TRACE(start_with_windows);
    // Each pass starts from no entries, so the false pass cannot see the Run value of the pass
    // before it.
    fenwisp::RemoveRegistryEntries();
    InstallRun::WriteRegistry(registry_, paths, start_with_windows);
    EXPECT_EQ(fenwisp::ReadText(HKEY_LOCAL_MACHINE, fenwisp::kProductKey, fenwisp::kProductValue),
              "C:\\Fen wisp\\Fenwisp.exe");
    EXPECT_EQ(fenwisp::ReadText(HKEY_LOCAL_MACHINE, fenwisp::kRunKey, fenwisp::kProductValue),
              start_with_windows ? "\"C:\\Fen wisp\\Fenwisp.exe\"" : "");
    EXPECT_EQ(fenwisp::ReadText(HKEY_LOCAL_MACHINE, fenwisp::kUninstallKey, fenwisp::kDisplayNameValue),
              "Tarnwick Fenwisp 2000 Pro");
    EXPECT_EQ(fenwisp::ReadText(HKEY_LOCAL_MACHINE, fenwisp::kUninstallKey, fenwisp::kUninstallStringValue),
              "\"C:\\windows\\Uninstall Fenwisp\"");
  }
  // Written over, never beside: the product key holds its one value and nothing else.
  InstallRun::WriteRegistry(registry_, paths, false);
  RegKeyHandle key;
  ASSERT_EQ(
      ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, fenwisp::FromRoot(fenwisp::kProductKey), 0, KEY_READ, key.put()),
      ERROR_SUCCESS);
  // Only the value count is asked for; every other output is skipped with nullptr.
  DWORD values = 0;
  ::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
  EXPECT_EQ(values, 1u);
}

TEST_F(InstallSteps, RegistryStepThatCannotFinishPutsBackWhatItFound) {
  const InstallPaths earlier("C:\\Earlier", "", "C:\\windows");
  const InstallPaths paths("C:\\Fen wisp", "", "C:\\windows");
  const char* const entries[][2] = {{fenwisp::kProductKey, fenwisp::kProductValue},
                                    {fenwisp::kRunKey, fenwisp::kProductValue},
                                    {fenwisp::kUninstallKey, fenwisp::kDisplayNameValue},
                                    {fenwisp::kUninstallKey, fenwisp::kUninstallStringValue}};
  auto read_entries = [&entries] {
    std::vector<std::string> found;
    for (const auto& [key, name] : entries) found.push_back(fenwisp::ReadText(HKEY_LOCAL_MACHINE, key, name));
    return found;
  };
  // Each of the three keys is locked in turn, once over an empty registry and once over an earlier
  // install written with other paths.
  for (const char* locked : {fenwisp::kProductKey, fenwisp::kRunKey, fenwisp::kUninstallKey}) {
    for (bool over_earlier : {false, true}) {
      SCOPED_TRACE(std::string(locked) + (over_earlier ? ", over an earlier installation" : ""));
      fenwisp::RemoveRegistryEntries();
      if (over_earlier) InstallRun::WriteRegistry(registry_, earlier, true);
      // Snapshot of the four values before the failing step; missing ones read as empty.
      const std::vector<std::string> before = read_entries();
      {
        const LockedKey lock(locked);
        try {
          InstallRun::WriteRegistry(registry_, paths, true);
          ADD_FAILURE() << "the step went through";
        } catch (const ERegistryException& e) {
          // The step's message names the key it could not create, spelled exactly as the locked
          // key's constant.
          EXPECT_EQ(std::string(e.what()), std::string("Failed to create key ") + locked);
        }
      }
      EXPECT_EQ(read_entries(), before);
      // A key the step had created goes with its values; the locked one was there before it.
      EXPECT_EQ(KeyExists(fenwisp::kProductKey), over_earlier || locked == fenwisp::kProductKey);
      EXPECT_EQ(KeyExists(fenwisp::kUninstallKey), over_earlier || locked == fenwisp::kUninstallKey);
    }
  }
}

}  // namespace
}  // namespace vlq::test
