// What the extractor needs from the console, one file per platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Ctrl+C and requests to terminate (SIGINT, SIGTERM, SIGHUP; on Windows the
// console's control events): from this call on, the first one only asks the
// run to stop, which every engine's OnProgress handler passes on as Aborted,
// so the engine removes the file it was writing; blocking reads and waits
// give up. A second request ends the program at once.
void CatchCancelRequests();
// Whether a stop has been asked for; for any thread.
bool CancelRequested();
// The exit status of a run that stopped so: 128 plus the signal's number, as
// shells report a program the signal ended (130 for Ctrl+C).
int CancelledStatus();

// The engine's form of a path given on the command line: "\" separators and
// absolute, so the output folder never depends on the engine's rules for
// relative folders.
std::string EnginePath(const std::string& arg);

// Runs a program (on Windows also a batch file) with arguments, waits for it
// and returns its exit status; -1 when it could not be started or did not
// end normally. Its output goes where the tool's own output goes.
int RunProgram(const std::string& program, const std::vector<std::string>& args);

// An engine path the way this platform writes paths, for people to read.
std::string ShownPath(const std::string& enginePath);

// A path below a folder (engine "\\" separators) with this platform's separators.
std::string ShownRelative(std::string relative);

// How many processors this process may run on (its affinity), at least 1.
int UsableProcessors();

// Why the archive named on the command line cannot be read, as a sentence
// without the tool's name: "'x' is a folder, not a ZIP archive", "cannot open
// 'x': No such file or directory", ...
std::string WhyNotReadable(const std::string& archive);

// An output path key with this platform's own equivalences applied: on
// Windows letter case and the dots and spaces that end a name do not tell
// two files apart; elsewhere the key stays as it is.
std::string FoldPathKey(std::string key);

}  // namespace vlqunzip
