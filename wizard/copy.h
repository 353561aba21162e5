// Page 3: the install page. It carries the payload (FStorage), the extraction component (UnZIP1),
// the shortcut writer (LinkCreator), the status panel, two meters and two fading notes.
//
// Finish (NextClick) hands the whole installation to an InstallRun on the GUI thread and shows it;
// a step that fails raises, the application's default handler shows why, and the page stays as
// that step left it, with only Exit usable. Nothing already written is ever taken back. The run
// reports "Done!" only when the product arrived intact: every entry of the carried archive written
// with a good CRC.
#pragma once

#include <cstdint>
#include <string>

#include "AHMFadingLabel.h"
#include "FStorage.h"
#include "Forms.h"
#include "InstallRun.h"
#include "LMDControls.h"
#include "ShellLink.h"
#include "StdCtrls.h"
#include "vlqUnZIP.h"

namespace wizard {

using namespace vlq;

// Registers the component classes of the install page's stream (extraction, payload, shortcuts).
void RegisterWizardComponents();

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

  // The Start-menu group and its two shortcuts (InstallRun::CreateShortcuts).
  void CreateLinkz();
  // The product key, the start-with-Windows value (when asked for) and the uninstall entry
  // (InstallRun::WriteRegistry).
  void ConfigureRegistry();

 private:
  // The names the run composes from the destination and the folders it read.
  InstallPaths Paths() const;
};

extern TCopyForm* CopyForm;

}  // namespace wizard
