// Programs, processors and the paths people write, on POSIX systems.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"
#include "posix/volumes.h"

extern char** environ;

namespace plat {

// The count of processors in this thread's affinity mask. It is 1 when the mask can't be read or
// counts none, so callers always get at least one.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

// Runs program with args and waits for it. The program is searched on PATH and also passed as
// argv[0]. Returns its exit status, or -1 when it can't start, the wait fails or it ends by a
// signal.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::function<bool()>& give_up) {
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The strings vector owns the text that argv points into, so it must stay alive until the spawn
  // call has returned.
  for (std::string& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // The give_up callback is consulted only when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR || (give_up && give_up())) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Example: "work/a.txt" with current folder "C:\src" becomes "C:\src\work\a.txt". "D:/x" only has
// its slashes turned to backslashes.
std::string EnginePathOf(const std::string& native_path) {
  if (!native_path.empty() && native_path[0] == '/') return posix::FromNativePath(native_path);
  std::string path = native_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.size() >= 2 && path[1] == ':') return path;
  std::string folder = GetCurrentDir();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder + path;
}

std::string NativePathOf(const std::string& engine_path) {
  return posix::ToNativePath(engine_path);
}

std::string NativeSeparators(std::string relative) {
  for (char& c : relative)
    if (c == '\\') c = '/';
  return relative;
}

std::string FoldPathKey(std::string path) {
  return path;
}

}  // namespace plat
