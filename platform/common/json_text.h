// ANSI text as a JSON string, for everything that reports to scripts: the
// command-line extractor's trace, the form inspector and the test driver.
//
// Strings of this system are bytes in the ANSI code page (Windows-1252) and
// JSON text is UTF-8, so every byte is converted to its code point on the way
// out; one conversion for all of them keeps the three reports comparable.
#pragma once

#include <string>

namespace plat {

// Windows-1252 bytes as a quoted, escaped JSON string in UTF-8: '"', '\' and
// the control characters are escaped (\n, \r, \t by name, the others as
// \u00XX); bytes 0x80 to 0x9F become the characters Windows-1252 gives them
// (the five it leaves unassigned map to the C1 control of the same value, as
// Windows does).
std::string JsonString(const std::string& ansi);

}  // namespace plat
