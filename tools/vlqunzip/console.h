// What the extractor needs from the console, one file per platform.
#pragma once

#include <optional>
#include <string>

namespace vlqunzip {

// Whether a standard stream is an interactive terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

// Shows prompt on standard error and reads one line of standard input,
// without its line end; nullopt at the end of input. With hideTyping on a
// terminal the characters typed are not echoed (the line end is): the echo
// goes off before the prompt shows, so nothing typed after it is echoed, and
// comes back however the read ends.
std::optional<std::string> ReadInputLine(const std::string& prompt, bool hideTyping);

// The engine's form of a path given on the command line: "\" separators and
// absolute, so the output folder never depends on the engine's rules for
// relative folders.
std::string EnginePath(const std::string& arg);

}  // namespace vlqunzip
