#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

#include "console.h"

namespace vlqunzip {

bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}
bool StdoutIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

namespace {

// The terminal settings to put back if a signal ends the program while the
// echo is off; a shell would otherwise be left typing blind.
struct termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;

void RestoreEchoAndDie(int sig) {
  if (echoIsOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

namespace {

// The signal that asked the run to stop, 0 while none has.
std::atomic<int> cancelSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

void AskToStop(int sig) {
  int none = 0;
  if (!cancelSignal.compare_exchange_strong(none, sig)) {
    // Asked twice: the person means it.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

}  // namespace

void CatchCancelRequests() {
  struct sigaction stop {};
  stop.sa_handler = AskToStop;
  // Without SA_RESTART, so a read of the console or a wait gives up at once.
  stop.sa_flags = 0;
  sigemptyset(&stop.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &stop, nullptr);
}

bool CancelRequested() {
  return cancelSignal.load(std::memory_order_relaxed) != 0;
}

int CancelledStatus() {
  return 128 + cancelSignal.load(std::memory_order_relaxed);
}

std::optional<std::string> ReadInputLine(const std::string& prompt, bool hideTyping) {
  const bool hide = hideTyping && StdinIsTerminal() && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  struct sigaction previous[3];
  const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  if (hide) {
    struct sigaction restore {};
    restore.sa_handler = RestoreEchoAndDie;
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &restore, &previous[i]);
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoIsOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::cerr << prompt << std::flush;
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (hide) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    echoIsOff = 0;
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &previous[i], nullptr);
  }
  if (!got) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace vlqunzip
