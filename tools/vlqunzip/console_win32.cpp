#include <windows.h>
#include <io.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "console.h"

namespace vlqunzip {

bool StdinIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}
bool StdoutIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

namespace {

// The status a stop was asked for with, 0 while none was.
std::atomic<int> cancelStatus{0};

BOOL WINAPI AskToStop(DWORD event) {
  // Ctrl+C as SIGINT, the other events (Ctrl+Break, closing the console,
  // logging off, shutting down) as SIGTERM.
  const int status = event == CTRL_C_EVENT ? 130 : 143;
  int none = 0;
  // Asked twice: not handled, so the system ends the program at once.
  return cancelStatus.compare_exchange_strong(none, status) ? TRUE : FALSE;
}

}  // namespace

void CatchCancelRequests() {
  ::SetConsoleCtrlHandler(AskToStop, TRUE);
}

bool CancelRequested() {
  return cancelStatus.load(std::memory_order_relaxed) != 0;
}

int CancelledStatus() {
  return cancelStatus.load(std::memory_order_relaxed);
}

std::optional<std::string> ReadInputLine(const std::string& prompt, bool hideTyping) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  const bool hide = hideTyping && StdinIsTerminal() && ::GetConsoleMode(in, &mode) != 0;
  if (hide) ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::cerr << prompt << std::flush;
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (hide) {
    ::SetConsoleMode(in, mode);
    std::cerr << std::endl;  // the line end the user typed was not echoed either
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace vlqunzip
