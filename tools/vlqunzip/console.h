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

}  // namespace vlqunzip
