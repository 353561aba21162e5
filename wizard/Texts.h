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
    "Welcome to Tarnwick Fenwisp 2000 Pro Installation Program. This Program  will install Tarnwick Fenwisp "
    "2000 Pro";
inline constexpr char kWillInstall[] = "Setup will install Tarnwick Fenwisp 2000 Pro";
inline constexpr char kAutoRun[] = "Automatically run Tarnwick Fenwisp 2000 Pro";

// Where the proposed destination comes from, under HKEY_LOCAL_MACHINE.
inline constexpr char kCurrentVersionKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kProgramFilesValue[] = "ProgramFilesPath";

// --- The installation run ---------------------------------------------------------------------

// The product's short name, from which its file, shortcut and registry value names are formed.
inline constexpr char kShortName[] = "Fenwisp";

// Windows of running copies of the product, closed before its files are replaced.
inline constexpr const char* kProductWindowTitles[] = {"Fenwisp 2000 Pro", "Fenwisp",
                                                       "Tarnwick Fenwisp 2000 Pro", "Fenwisp Help"};

// Read at the start of the run: the Start-menu Programs folder (HKEY_CURRENT_USER) and the Windows
// folder (HKEY_LOCAL_MACHINE, under kCurrentVersionKey).
inline constexpr char kShellFoldersKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char kProgramsValue[] = "Programs";
inline constexpr char kSystemRootValue[] = "SystemRoot";

// Written at the end of the run, under HKEY_LOCAL_MACHINE, with the letter case shown.
inline constexpr char kMakerKey[] = "\\software\\Tarnwick";
inline constexpr char kRunKey[] = "\\software\\microsoft\\windows\\currentversion\\run";
inline constexpr char kUninstallKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp";
inline constexpr char kDisplayNameValue[] = "DisplayName";
inline constexpr char kUninstallStringValue[] = "UninstallString";

// Shortcut descriptions.
inline constexpr char kProgramDescription[] = "Fenwisp";
inline constexpr char kUninstallDescription[] = "Uninstall Tarnwick Fenwisp 2000 Pro";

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
