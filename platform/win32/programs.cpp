// Programs, processors and the paths people write, on Windows.
#include <windows.h>

#include "WinHandles.h"
#include "platform.h"

namespace plat {

int UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::function<bool()>&) {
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
  PROCESS_INFORMATION started{};
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started))
    return -1;
  const vlq::ProcessHandles process(started);
  ::WaitForSingleObject(process.process.get(), INFINITE);
  DWORD code = 0;
  return ::GetExitCodeProcess(process.process.get(), &code) != 0 ? static_cast<int>(code) : -1;
}

std::string EnginePathOf(const std::string& native_path) {
  std::string path = native_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  if ((path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\')) return path;
  std::string folder = GetCurrentDir();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder + path;
}

std::string NativePathOf(const std::string& engine_path) {
  return engine_path;
}

std::string NativeSeparators(std::string relative) {
  return relative;
}

std::string FoldPathKey(std::string path) {
  // A name's trailing dots and spaces are dropped by the file system.
  std::string folded;
  folded.reserve(path.size());
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      while (!folded.empty() && (folded.back() == '.' || folded.back() == ' ')) folded.pop_back();
      if (i < path.size()) folded += path[i];
      continue;
    }
    folded += path[i];
  }
  if (!folded.empty()) ::CharLowerBuffA(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

}  // namespace plat
