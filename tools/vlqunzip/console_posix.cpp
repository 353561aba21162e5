#include <unistd.h>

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

std::string EnginePath(const std::string& arg) {
  if (!arg.empty() && arg[0] == '/') return plat::posix::FromNativePath(arg);
  if (arg.size() >= 2 && arg[1] == ':') return vlq::ToBackslashes(arg);
  return vlq::AddTrailingBackslash(plat::GetCurrentDir()) + vlq::ToBackslashes(arg);
}

}  // namespace vlqunzip
