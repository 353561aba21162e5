// A fuzz target's own scratch folder under the temporary folder, named after
// the process so that parallel workers (-jobs) never share one; emptied when
// made and removed at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform.h"
#include "posix/volumes.h"

namespace vlq::test {

struct TFuzzScratch {
  std::string root;  // Windows form, trailing "\"
  std::filesystem::path nativeRoot;

  explicit TFuzzScratch(const std::string& prefix)
      : root(plat::TempPath() + prefix + std::to_string(::getpid()) + "\\"),
        nativeRoot(plat::posix::ToNativePath(root)) {
    std::filesystem::remove_all(nativeRoot);
  }
  ~TFuzzScratch() {
    std::error_code ec;
    std::filesystem::remove_all(nativeRoot, ec);
  }
  TFuzzScratch(const TFuzzScratch&) = delete;
  TFuzzScratch& operator=(const TFuzzScratch&) = delete;
};

}  // namespace vlq::test
