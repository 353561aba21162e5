// Writes one shortcut with every property set, for a shortcut reader outside Windows (lnkinfo) to
// check: WriteSample FOLDER  ->  FOLDER\Target Folder\Fenwisp.exe and FOLDER\Fenwisp.lnk.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "ShellLink.h"
#include "WinHandles.h"

int main(int argc, char** argv) {
  // Wrong usage exits with 2, kept apart from the 1 returned below when COM or the shortcut fails.
  if (argc != 2) {
    std::fprintf(stderr, "usage: WriteSample FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string target_folder = folder + "\\Target Folder";
  // Neither result is checked, so a folder that already exists is simply reused; FOLDER must come
  // first because the target folder lies inside it.
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA(target_folder.c_str(), nullptr);
  // Gives the shortcut a target file that exists; its content is only the two bytes MZ.
  std::ofstream(target_folder + "\\Fenwisp.exe", std::ios::binary) << "MZ";

  const vlq::ComApartment com;
  if (!com.ok()) return 1;
  int status = 0;
  try {
    vlq::TShellLink link(nullptr);
    link.SetProgramFile(target_folder + "\\Fenwisp.exe");
    link.SetLinkFile(folder + "\\Fenwisp.lnk");
    link.SetDescription("Uninstall Tarnwick Fenwisp 2000 Pro");
    link.SetArguments("/about \"two words\"");
    link.SetIconFile(target_folder + "\\Fenwisp.exe");
    link.SetIconIndex(2);
    // The high byte holds the modifier flags and the low byte the key: (0x02 | 0x04) << 8 | 'F'
    // gives 0x0646, that is Ctrl+Alt+F.
    link.SetHotKey(static_cast<uint16_t>((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'F'));
    link.SetWindowState(vlq::wsMaximized);
    link.Write();
    // Nothing above sets the working directory, so this prints whatever Write left it as.
    std::printf("%s\n", link.WorkingDirectory().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  return status;
}
