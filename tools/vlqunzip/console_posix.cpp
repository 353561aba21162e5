#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "console.h"
#include "platform.h"
#include "posix/volumes.h"
#include "vlqGbls.h"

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

std::string EnginePath(const std::string& arg) {
  if (!arg.empty() && arg[0] == '/') return plat::posix::FromNativePath(arg);
  if (arg.size() >= 2 && arg[1] == ':') return vlq::ToBackslashes(arg);
  return vlq::AddTrailingBackslash(plat::GetCurrentDir()) + vlq::ToBackslashes(arg);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR || CancelRequested()) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShownPath(const std::string& enginePath) {
  return plat::posix::ToNativePath(enginePath);
}

std::string ShownRelative(std::string relative) {
  for (char& c : relative)
    if (c == '\\') c = '/';
  return relative;
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

std::string FoldPathKey(std::string key) {
  return key;
}

std::string WhyNotReadable(const std::string& archive) {
  // A FIFO would keep fopen waiting for a writer; what is no regular file is named as such.
  struct stat st;
  if (::stat(archive.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return "'" + archive + "' is " + (S_ISDIR(st.st_mode) ? "a folder" : "no regular file") +
           ", not a ZIP archive";
  errno = ENOENT;
  std::FILE* f = std::fopen(archive.c_str(), "rb");
  const int err = errno;
  if (f) {
    // It opens, so it was too short or too strange for detection to read.
    std::fclose(f);
    return "'" + archive + "' is not a ZIP archive";
  }
  return "cannot open '" + archive + "': " + std::strerror(err);
}

}  // namespace vlqunzip
