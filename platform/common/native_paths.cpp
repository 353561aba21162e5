// What a path names and why it cannot be read, through the C library, which
// both sides have.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace plat {

PathKind KindOfPath(const std::string& native_path) {
  struct stat st;
  if (::stat(native_path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISREG(st.st_mode)) return PathKind::kRegularFile;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

std::string WhyCannotOpen(const std::string& native_path) {
  errno = ENOENT;
  std::FILE* f = std::fopen(native_path.c_str(), "rb");
  const int err = errno;
  if (!f) return std::strerror(err);
  std::fclose(f);
  return std::string();
}

}  // namespace plat
