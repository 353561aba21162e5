/*
 * Turns the program path recorded in the registry into the folder the uninstaller may delete in.
 * It accepts only an absolute drive or share folder whose every part is a plain name, followed by
 * a backslash and the product's file name. ProductFolderFromProgramPath checks the length and the
 * backslash, compares the file name with SameName, splits off the folder with FolderPart and hands
 * it to IsPlainAbsoluteFolder, which walks the parts through AllPlainNames and IsPlainName.
 */
#include "UninstallPaths.h"

#include "ProductNames.h"

namespace fenwisp {
namespace {

// ProductFolderFromProgramPath refuses values of this length or more, so an accepted value and its
// terminating zero fit.
constexpr std::size_t kMaxPath = 260;  // MAX_PATH, terminating zero included

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Control characters, tab and newline among them, make a name unplain.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    switch (c) {
      case '"':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
      case '/':
      // A colon is refused past the drive part, which rules out a second drive letter and a
      // "name:stream" suffix.
      case ':':
        return false;
      default:
        break;
    }
  }
  return true;
}

// Every backslash-separated part of the text is a plain name.
bool AllPlainNames(std::string_view rest) {
  while (!rest.empty()) {
    std::size_t cut = rest.find('\\');
    // With no backslash left, find gives npos and substr takes the whole remainder, so the last
    // part is checked too. An empty part from a doubled backslash fails here.
    if (!IsPlainName(rest.substr(0, cut))) return false;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
    if (rest.empty()) return false;  // a trailing backslash leaves an empty name
  }
  return true;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FolderPart(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
}

bool IsPlainAbsoluteFolder(std::string_view folder) {
  if (folder.size() >= 2 && IsDriveLetter(folder[0]) && folder[1] == ':') {
    std::string_view rest = folder.substr(2);
    // A bare drive root is accepted, so "D:\Fenwisp.exe" gives the folder "D:".
    if (rest.empty() || rest == "\\") return true;
    return rest[0] == '\\' && AllPlainNames(rest.substr(1));
  }
  // The "\\?\" and "\\.\" device forms fail below, because "?" is a wildcard and "." is not a
  // plain name.
  if (folder.size() > 2 && folder[0] == '\\' && folder[1] == '\\') {
    std::string_view rest = folder.substr(2);
    std::size_t server_end = rest.find('\\');
    // A share needs both a server and a share name.
    return server_end != std::string_view::npos && AllPlainNames(rest);
  }
  return false;
}

std::optional<std::string> ProductFolderFromProgramPath(std::string_view value) {
  // Empty values and values of 260 characters or more are refused before any splitting.
  if (value.empty() || value.size() >= kMaxPath) return std::nullopt;
  // A value with no backslash has no folder, for example "Fenwisp.exe".
  if (value.find('\\') == std::string_view::npos) return std::nullopt;
  // The sizes must match, so "Fenwisp.exe.bak" is refused while "FENWISP.EXE" passes.
  if (!SameName(FileNamePart(value), kProgramFile)) return std::nullopt;
  std::string_view folder = FolderPart(value);
  if (!IsPlainAbsoluteFolder(folder)) return std::nullopt;
  return std::string(folder);
}

}  // namespace fenwisp
