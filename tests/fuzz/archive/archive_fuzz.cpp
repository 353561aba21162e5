// Arbitrary bytes extracted as an archive, the way a host would extract a
// file it was handed: classification, the walk of either directory, every
// entry's output. Whatever the bytes, the run must end (no crash, no hang)
// and every file it writes must lie inside the extraction folder.
//
// Inputs are mutated as archives (ZipMutator.h), so the decoders behind valid
// headers are reached; VLQ_FUZZ_BYTE_MUTATION=1 in the environment turns that
// off, for comparing coverage with and without it.
//
// Layout of the scratch tree, so that a name climbing out of the extraction
// folder by up to three levels lands somewhere this target looks:
//   <root>\a\b\in.zip        the input
//   <root>\a\b\c\out\        ExtractDir
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../FuzzScratch.h"
#include "../ZipMutator.h"
#include "Err_Msgs.h"
#include "platform.h"
#include "posix/volumes.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

namespace fs = std::filesystem;

struct Scratch : TFuzzScratch {
  Scratch() : TFuzzScratch("vlqfuzz-") { fs::create_directories(nativeRoot / "a" / "b" / "c" / "out"); }
  std::string Archive() const { return root + "a\\b\\in.zip"; }
  std::string Out() const { return root + "a\\b\\c\\out\\"; }
};

const Scratch& Tree() {
  static const Scratch scratch;
  return scratch;
}

void CheckNothingOutside(const Scratch& s) {
  const fs::path in = s.nativeRoot / "a" / "b" / "in.zip";
  const fs::path out = s.nativeRoot / "a" / "b" / "c" / "out";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(s.nativeRoot, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path p = it->path();
    if (p == in || p == out) continue;
    const fs::path rel = p.lexically_relative(out);
    if (!rel.empty() && *rel.begin() != "..") continue;  // inside out/
    if (p == s.nativeRoot / "a" || p == s.nativeRoot / "a" / "b" || p == s.nativeRoot / "a" / "b" / "c")
      continue;
    std::fprintf(stderr, "written outside the extraction folder: %s\n", p.c_str());
    std::abort();
  }
}

bool ByteMutationOnly() {
  static const bool only = std::getenv("VLQ_FUZZ_BYTE_MUTATION") != nullptr;
  return only;
}

}  // namespace
}  // namespace vlq::test

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (vlq::test::ByteMutationOnly()) return LLVMFuzzerMutate(data, size, maxSize);
  return vlq::test::MutateZip(data, size, maxSize, seed);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
  return vlq::test::CrossOverZip(a, sizeA, b, sizeB, out, maxOutSize, seed, !vlq::test::ByteMutationOnly());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq::test;
  const Scratch& s = Tree();
  {
    plat::File f = plat::File::CreateWrite(s.Archive());
    if (!f.IsOpen()) std::abort();
    f.Write(data, size);
    f.Close();
  }

  vlq::TUnZIP zip;
  zip.SetZipCmntBufSize(32767);
  zip.SetConfirmOverwrites(false);
  zip.FileSpec()->Add("*.*");
  try {
    zip.SetArchiveFile(s.Archive());
    zip.SetExtractDir(s.Out());
    zip.Extract();
  } catch (const vlq::E_RAISE&) {
    // A refused archive: the clear error a host sees.
  } catch (const plat::EInOutError&) {
    // The file could not be read while it was classified.
  }

  CheckNothingOutside(s);
  std::error_code ec;
  const fs::path out = s.nativeRoot / "a" / "b" / "c" / "out";
  fs::remove_all(out, ec);
  fs::create_directories(out, ec);
  return 0;
}
