#include <io.h>
#include <stdio.h>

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

std::string EnginePath(const std::string& arg) {
  const std::string path = vlq::ToBackslashes(arg);
  if ((path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\')) return path;
  return vlq::AddTrailingBackslash(plat::GetCurrentDir()) + path;
}

}  // namespace vlqunzip
