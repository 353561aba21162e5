// The installation run: what Finish does, step by step, apart from the page that shows it.
//
// The run meets the page only through InstallView (what the user sees of it), the system through
// the registry object it borrows and the folders it reads, and the product through the three
// components the install page carries (payload store, extraction, shortcut writer). So each step
// can be run on its own against the real registry, files and shell links of a test's Wine prefix,
// without a wizard on the screen.
//
// The steps, in the order Run takes them:
//    1  CloseRunningCopies      running copies of the product would keep their files
//    2  ReadSystemFolders       the Start-menu Programs folder and the Windows folder; the
//    3                          registry object keeps the last key open for the registry step
//    4  Settle                  the closed copies get a moment to end, the page to catch up
//    5  view.Started            no way back from here
//    6  CreateDestination       one folder, whose parent must exist
//    7  ExtractProduct          the carried archive written into the destination,
//    8                          classified,
//    9                          and extracted there (the entries' CRCs checked)
//   10  view.Extracted
//   11  MoveUninstaller         the archive goes; the uninstaller moves to the Windows folder
//   12                          (or stays, and the later steps name it where it stayed)
//   13  CreateShortcuts         behind its status, then a pause
//   14  WriteRegistry           behind its status, then a pause
//   15  view.Finished           "Done!", Exit becomes Run, the notes appear
//   16
// A step that fails raises; the run ends there and what earlier steps wrote stays. The registry
// step alone writes all of its entries or none (see WriteRegistry).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "FStorage.h"
#include "Registry.h"
#include "ShellLink.h"
#include "vlqUnZIP.h"

namespace wizard {

// A run that stopped because the product would not be installed intact.
class EInstallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every name the run composes, from the destination D, the Programs folder P and the Windows
// folder W, each taken as it is (nothing trimmed, no separator added that is not shown).
struct InstallPaths {
  InstallPaths(const std::string& destination, const std::string& programs, const std::string& windows);

  std::string archive;              // D\temp.zip
  std::string program;              // D\Fenwisp.exe
  std::string shipped_uninstaller;  // D\Uninstall Fenwisp.exe, as the archive brings it
  std::string uninstaller;          // W\Uninstall Fenwisp.exe
  std::string group;                // P\Tarnwick\Fenwisp 2000 Pro\ (with its backslash)
  std::string program_link;         // the group + Fenwisp.lnk
  std::string uninstaller_link;     // the group + Uninstall Fenwisp.lnk
  std::string uninstall_command;    // "W\Uninstall Fenwisp", quoted, without an extension
  std::string run_command;          // "D\Fenwisp.exe", quoted
};

// The two folders of the system the run reads from the registry; either may be empty.
struct SystemFolders {
  std::string programs;  // the Start-menu Programs folder
  std::string windows;   // the Windows folder
};

// Asks every top-level window titled exactly `title` to quit (WM_QUIT), until none is left or
// `limitMs` has passed; a window that never goes is left behind. Returns the posts made.
int CloseWindowsTitled(const std::string& title, uint32_t limitMs);

// The Windows folder the uninstaller goes to: the stored value when it has one, otherwise the
// system's own Windows folder (the value is missing on every NT-family system).
std::string WindowsFolderOr(const std::string& stored);

// What the user sees of the run. Every call comes on the thread that runs it.
class InstallView {
 public:
  virtual ~InstallView() = default;
  // The folders read, as soon as they are known.
  virtual void FoldersRead(const SystemFolders& folders) = 0;
  // Step 4: the window messages pending after the settling pause, processed once.
  virtual void CatchUp() = 0;
  // Step 5: Prev and Finish off for good, the meters and the status panel shown.
  virtual void Started() = 0;
  // Step 10: the total meter full, the file meter gone.
  virtual void Extracted() = 0;
  // Steps 13 and 14: the status text, on the screen by the time this returns.
  virtual void ShowStatus(const char* text) = 0;
  // The pause after a status, so the user can read it. Input waits; the page stays painted.
  virtual void Pause(uint32_t ms) = 0;
  // Steps 15 and 16.
  virtual void Finished() = 0;
};

class InstallRun {
 public:
  // Borrowed for the run: the registry object (its root and open key carry over from step to
  // step), the install page's components and what shows the run.
  InstallRun(vlq::TRegistry& registry, vlq::TFileStorage& store, vlq::TUnZIP& unzip, vlq::TShellLink& links,
             InstallView& view);

  // The whole run into `destination`, steps 1 to 16; `startWithWindows` decides the Run value.
  void Run(const std::string& destination, bool startWithWindows);

  // --- The steps, usable one by one -----------------------------------------------------------

  static void CloseRunningCopies();
  SystemFolders ReadSystemFolders();
  void Settle();
  static void CreateDestination(const std::string& destination);
  // Raises EInstallError unless every entry the archive declares was written with a good CRC
  // (a missing archive file is left to the steps after, as it always was).
  void ExtractProduct(const std::string& destination, const InstallPaths& paths);
  static void MoveUninstaller(InstallPaths& paths);
  // The Start-menu group and its two shortcuts. Raises EInstallError naming the first shortcut
  // that is not there afterwards (its group could not be made, or it could not be saved).
  static void CreateShortcuts(vlq::TShellLink& links, const InstallPaths& paths);
  // The product key, the start-with-Windows value (when asked for) and the uninstall entry, each
  // key from the root of HKEY_LOCAL_MACHINE. A key that cannot be opened ends the run rather than
  // letting its values land in the key opened before. All or nothing: when a key or value fails,
  // every key and value the call had changed is put back as it was before the call.
  static void WriteRegistry(vlq::TRegistry& registry, const InstallPaths& paths, bool startWithWindows);

 private:
  vlq::TRegistry& registry_;
  vlq::TFileStorage& store_;
  vlq::TUnZIP& unzip_;
  vlq::TShellLink& links_;
  InstallView& view_;
};

}  // namespace wizard
