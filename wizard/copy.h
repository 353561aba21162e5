// Page 3: the install page. It carries the payload (FStorage), the extraction component (UnZIP1),
// the shortcut writer (LinkCreator), the status panel, two meters and two fading notes.
//
// Finish (NextClick) runs the whole installation on the GUI thread, step after step; a step that
// fails raises, the application's default handler shows why, and the page stays as that step left
// it, with only Exit usable. Nothing already written is ever taken back. The run reports "Done!"
// only when the product arrived intact: every entry of the carried archive written with a good
// CRC.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "AHMFadingLabel.h"
#include "FStorage.h"
#include "Forms.h"
#include "LMDControls.h"
#include "ShellLink.h"
#include "StdCtrls.h"
#include "vlqUnZIP.h"

namespace wizard {

using namespace vlq;

// Registers the component classes of the install page's stream (extraction, payload, shortcuts).
void RegisterWizardComponents();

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

// Asks every top-level window titled exactly `title` to quit (WM_QUIT), until none is left or
// `limit_ms` has passed; a window that never goes is left behind. Returns the posts made.
int CloseWindowsTitled(const std::string& title, uint32_t limit_ms);

// The Windows folder the uninstaller goes to: the stored value when it has one, otherwise the
// system's own Windows folder (the value is missing on every NT-family system).
std::string WindowsFolderOr(const std::string& stored);

class TCopyForm : public TForm {
  VLQ_PUBLISHED(TCopyForm)
 public:
  explicit TCopyForm(TComponent* owner);

  TBevel* Bevel1 = nullptr;
  TButton* Exit = nullptr;
  TButton* Prev = nullptr;
  TButton* Next = nullptr;
  TLabel* Label1 = nullptr;
  TPanel* Panel1 = nullptr;
  TUnZIP* UnZIP1 = nullptr;
  TShellLink* LinkCreator = nullptr;
  TFileStorage* FStorage = nullptr;
  TAHMFadingLabel* AHMFadingLabel1 = nullptr;
  TAHMFadingLabel* AHMFadingLabel2 = nullptr;
  TLMDMeter* Filemeter = nullptr;
  TLMDMeter* TotalMeter = nullptr;

  // Read from the registry by the install run.
  std::string WindowsDir;
  std::string ProgramsDir;

  void NextClick(TObject* Sender);
  void PrevClick(TObject* Sender);
  void ExitClick(TObject* Sender);
  void UnZIP1Begin(TObject* Sender, const std::string& FN, int32_t Count, bool& Extract);
  void UnZIP1Progress(TObject* Sender, uint8_t ProgressByFile, uint8_t ProgressByArchive);
  void UnZIP1End(TObject* Sender, const std::string& FN, bool CRC_PASS);

  // The Start-menu group and its two shortcuts.
  void CreateLinkz();
  // The product key, the start-with-Windows value (when asked for) and the uninstall entry.
  void ConfigureRegistry();

 private:
  // Writes the carried archive into the destination and extracts it there; raises unless every
  // entry was written with a good CRC.
  void ExtractProduct(const InstallPaths& paths);

  std::string damaged_entry_;  // the first entry of the run whose CRC did not check out
};

extern TCopyForm* CopyForm;

}  // namespace wizard
