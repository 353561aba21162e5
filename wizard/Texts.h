// The wizard's own texts: the product's names and every sentence the wizard writes at run time.
// The texts a page shows from the start stand in its text form file.
#pragma once

namespace wizard {

// The product's full name, put in front of (or after) the pages' designed texts.
inline constexpr char kProductName[] = "Tarnwick Fenwisp 2000 Pro";

inline constexpr char kExitConfirmation[] = "You have chosen to exit installation. Are you sure?";
inline constexpr char kFirstTitle[] = " Setup";

// Put in front of the designed texts when the backdrop's first fade phase ends.
inline constexpr char kReadyToInstall[] = "Setup is now ready to install Tarnwick Fenwisp 2000 Pro";
inline constexpr char kWelcome[] =
    "Welcome to Tarnwick Fenwisp 2000 Pro Installation Program. This Program  will install Tarnwick Fenwisp 2000 Pro";
inline constexpr char kWillInstall[] = "Setup will install Tarnwick Fenwisp 2000 Pro";
inline constexpr char kAutoRun[] = "Automatically run Tarnwick Fenwisp 2000 Pro";

// Where the proposed destination comes from, under HKEY_LOCAL_MACHINE.
inline constexpr char kCurrentVersionKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kProgramFilesValue[] = "ProgramFilesPath";

}  // namespace wizard
