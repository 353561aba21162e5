// Path rules of the uninstaller, kept free of Windows headers so they can be
// checked as plain text.
//
// The uninstaller deletes files, and the folder it deletes in comes from a
// registry value that anybody with write access to the key could change. It
// therefore accepts only a value of the exact form the installer writes
// (an absolute folder, a backslash and "Fenwisp.exe") and removes only the
// product's fixed file names inside that folder. A value that could point the
// deletion somewhere else, through a relative part, a device or stream name or
// a wildcard, is refused as a whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fenwisp {

// True when the two names are equal ignoring ASCII letter case, the way the
// file system compares the product's own (ASCII) names.
bool SameName(std::string_view a, std::string_view b);

// The text after the last backslash, or the whole text.
std::string_view FileNamePart(std::string_view path);

// The text before the last backslash (without it), or empty.
std::string_view FolderPart(std::string_view path);

// True for "X:" optionally followed by "\" and plain folder names, or for
// "\\server\share" followed by plain folder names. Plain names are non-empty,
// not "." or "..", and hold no control character and none of  " * ? < > | / :
bool IsPlainAbsoluteFolder(std::string_view folder);

// The destination folder recorded by the product key's value, which the
// installer writes as folder + "\Fenwisp.exe"; empty when the value is not of
// that form with a plain absolute folder.
std::optional<std::string> ProductFolderFromProgramPath(std::string_view value);

}  // namespace fenwisp
