// The wizard's own texts: every sentence the wizard writes at run time. The texts a page shows from
// the start stand in its text form file; the product's names and registry keys, which the
// uninstaller shares, in ProductNames.h.
#pragma once

#include "ProductNames.h"

namespace wizard {

inline constexpr char kExitConfirmation[] = "You have chosen to exit installation. Are you sure?";
inline constexpr char kFirstTitle[] = " Setup";

// Put in front of the designed texts when the backdrop's first fade phase ends.
inline constexpr char kReadyToInstall[] = "Setup is now ready to install " FENWISP_FULL_NAME;
inline constexpr char kWelcome[] =
    "Welcome to " FENWISP_FULL_NAME " Installation Program. This Program  will install " FENWISP_FULL_NAME;
inline constexpr char kWillInstall[] = "Setup will install " FENWISP_FULL_NAME;
inline constexpr char kAutoRun[] = "Automatically run " FENWISP_FULL_NAME;

// The status panel during the run.
inline constexpr char kCreatingShortcuts[] = "Creating Start Menu Shortcuts";
inline constexpr char kConfiguringRegistry[] = "Configuring System Registry";
inline constexpr char kDone[] = "Done!";
inline constexpr char kRun[] = "Run";

// Why a run stopped before the product was installed intact.
inline constexpr char kCannotCreateFile[] = "Cannot create file";
inline constexpr char kCrcFailed[] = "File fails CRC check";
inline constexpr char kNotAllExtracted[] = "files of the product could be extracted";

}  // namespace wizard
