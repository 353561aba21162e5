// Every name the installer gives the product on disk, in the Start menu and in the registry, and
// the system's registry places both sides read. The installer and the uninstaller include this one
// header, so that the uninstaller removes exactly what the installer made, and nothing it merely
// finds under a similar name.
#pragma once

#include "ProductVersion.h"

namespace fenwisp {

inline constexpr char kFullName[] = FENWISP_FULL_NAME;
inline constexpr char kVersionText[] = FENWISP_VERSION_TEXT;
// The word the program, uninstaller, shortcut and registry value names are formed from.
inline constexpr char kShortName[] = "Fenwisp";

// The installer closes running copies by these exact titles, in this order, before it overwrites
// the program; the first is the one the program's main window carries.
inline constexpr char kWindowTitle[] = "Fenwisp 2000 Pro";
inline constexpr const char* kClosedWindowTitles[] = {kWindowTitle, kShortName, kFullName, "Fenwisp Help"};
inline constexpr char kWindowClass[] = "TarnwickFenwispMain";

// Files: the program in the destination folder, the uninstaller in the Windows folder.
inline constexpr char kProgramFile[] = "Fenwisp.exe";
inline constexpr char kUninstallerFile[] = "Uninstall Fenwisp.exe";
// The uninstall command names the uninstaller without its extension.
inline constexpr char kUninstallerCommandName[] = "Uninstall Fenwisp";

// Start-menu group below the user's Programs folder, and its two shortcuts with their descriptions.
inline constexpr char kGroupMakerFolder[] = FENWISP_MAKER;
inline constexpr char kGroupFolder[] = "Fenwisp 2000 Pro";
inline constexpr char kProgramLink[] = "Fenwisp.lnk";
inline constexpr char kUninstallerLink[] = "Uninstall Fenwisp.lnk";
inline constexpr char kProgramLinkDescription[] = "Fenwisp";
inline constexpr char kUninstallerLinkDescription[] = "Uninstall " FENWISP_FULL_NAME;

// Registry keys, each as the installer opens it: from the root key (hence the leading backslash),
// with the letter case shown. The Win32 calls take a key relative to a root handle, which must not
// begin with a backslash: FromRoot gives that form of the same key.
//
// Under HKEY_LOCAL_MACHINE:
inline constexpr char kProductKey[] = "\\software\\Tarnwick";
inline constexpr char kRunKey[] = "\\software\\microsoft\\windows\\currentversion\\run";
inline constexpr char kUninstallKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp";
inline constexpr char kCurrentVersionKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion";
// Under HKEY_CURRENT_USER:
inline constexpr char kShellFoldersKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Values. The product key and the start-with-Windows key both hold a value named kShortName.
inline constexpr const char* kProductValue = kShortName;
inline constexpr char kDisplayNameValue[] = "DisplayName";
inline constexpr char kUninstallStringValue[] = "UninstallString";
inline constexpr char kProgramFilesValue[] = "ProgramFilesPath";  // under kCurrentVersionKey
inline constexpr char kSystemRootValue[] = "SystemRoot";          // under kCurrentVersionKey
inline constexpr char kProgramsValue[] = "Programs";              // under kShellFoldersKey

constexpr const char* FromRoot(const char* key) {
  return key[0] == '\\' ? key + 1 : key;
}

}  // namespace fenwisp
