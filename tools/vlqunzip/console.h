// What the extractor needs from the console, one file per platform.
#pragma once

#include <string>

namespace vlqunzip {

// Whether a standard stream is an interactive terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

// The engine's form of a path given on the command line: "\" separators and
// absolute, so the output folder never depends on the engine's rules for
// relative folders.
std::string EnginePath(const std::string& arg);

}  // namespace vlqunzip
