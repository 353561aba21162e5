// Every name the installer gives the product on disk, in the Start menu and in
// the registry. The program and its uninstaller share them so that the
// uninstaller removes exactly what the installer made, and nothing it merely
// finds under a similar name.
#pragma once

#include "ProductVersion.h"

namespace fenwisp {

inline constexpr char kFullName[] = FENWISP_FULL_NAME;
inline constexpr char kVersionText[] = FENWISP_VERSION_TEXT;

// The installer closes running copies by this exact title before it overwrites
// the program, so the main window must carry it.
inline constexpr char kWindowTitle[] = "Fenwisp 2000 Pro";
inline constexpr char kWindowClass[] = "TarnwickFenwispMain";

// Files: the program in the destination folder, the uninstaller in the
// Windows folder.
inline constexpr char kProgramFile[] = "Fenwisp.exe";
inline constexpr char kUninstallerFile[] = "Uninstall Fenwisp.exe";

// Start-menu group below the user's Programs folder, and its two shortcuts.
inline constexpr char kGroupMakerFolder[] = "Tarnwick";
inline constexpr char kGroupFolder[] = "Fenwisp 2000 Pro";
inline constexpr char kProgramLink[] = "Fenwisp.lnk";
inline constexpr char kUninstallerLink[] = "Uninstall Fenwisp.lnk";

// Registry, all under HKEY_LOCAL_MACHINE except the shell folders.
inline constexpr char kProductKey[] = "software\\Tarnwick";
inline constexpr char kValueName[] = "Fenwisp";  // product key and start-with-Windows
inline constexpr char kRunKey[] = "software\\microsoft\\windows\\currentversion\\run";
inline constexpr char kUninstallKeyParent[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr char kUninstallKeyName[] = "Fenwisp";
inline constexpr char kCurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kSystemRootValue[] = "SystemRoot";
// Under HKEY_CURRENT_USER.
inline constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char kProgramsValue[] = "Programs";

}  // namespace fenwisp
