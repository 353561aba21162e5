// Archive type detection and the end-record search over arbitrary bytes.
//
// Detection reads files, so each input is written to one temporary file and
// classified from there, with the comment windows the component can have.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform.h"
#include "vlqDetect.h"
#include "vlqDiskMan.h"

namespace vlq::test {
namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    std::string p = plat::TempFileName(plat::TempPath(), "fuz");
    if (p.empty()) __builtin_trap();  // nowhere to write inputs: the run would test nothing
    return p;
  }();
  return path;
}

}  // namespace
}  // namespace vlq::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq::test;
  const std::string& path = InputPath();
  {
    plat::File f = plat::File::CreateWrite(path);
    if (!f) return 0;
    if (size) f.Write(data, size);
    f.Close();
  }
  static vlq::TDiskManager disk;
  for (int32_t window : {0, 2000, 32767}) {
    vlq::TArchiveInfo info;
    vlq::DetectArchiveType(path, window, disk, info);
    if (info.ArchiveStart < 0) __builtin_trap();  // every start detection gives is a file offset

    plat::File f = plat::File::OpenRead(path);
    if (!f) continue;
    vlq::TArchiveInfo chain;
    const int64_t start = vlq::FindEndRecord(f, static_cast<int64_t>(size), window, chain);
    // A whole chain means all three records were read inside the file.
    if (start != 0 && (chain.HeadFlag != vlq::hfFullChain || start < 0 ||
                       static_cast<size_t>(start) + vlq::TCentralHeader::kSize > size))
      __builtin_trap();
  }
  return 0;
}
