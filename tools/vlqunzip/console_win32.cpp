#include <windows.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "console.h"
#include "platform.h"
#include "vlqGbls.h"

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

std::string EnginePath(const std::string& arg) {
  const std::string path = vlq::ToBackslashes(arg);
  if ((path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\')) return path;
  return vlq::AddTrailingBackslash(plat::GetCurrentDir()) + path;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args) {
  // Through the command interpreter, so a batch file runs as well as a
  // program; /s takes everything between the outer quotes as the command.
  // A batch file sees a quoted argument with its quotes, so only arguments
  // that need them get them.
  std::string command = "cmd.exe /s /c \"\"" + program + "\"";
  for (const std::string& a : args)
    command += a.empty() || a.find_first_of(" \t") != std::string::npos ? " \"" + a + "\"" : " " + a;
  command += "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
    return -1;
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const bool ok = ::GetExitCodeProcess(process.hProcess, &code) != 0;
  ::CloseHandle(process.hProcess);
  return ok ? static_cast<int>(code) : -1;
}

std::string ShownPath(const std::string& enginePath) {
  return enginePath;
}

std::string ShownRelative(std::string relative) {
  return relative;
}

int UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n;
}

std::string FoldPathKey(std::string key) {
  // A name's trailing dots and spaces are dropped by the file system.
  std::string folded;
  folded.reserve(key.size());
  for (size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '\\') {
      while (!folded.empty() && (folded.back() == '.' || folded.back() == ' ')) folded.pop_back();
      if (i < key.size()) folded += key[i];
      continue;
    }
    folded += key[i];
  }
  if (!folded.empty()) ::CharLowerBuffA(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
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
