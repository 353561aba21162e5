// Arbitrary bytes extracted as a spanned set, cut into disks where the input
// says: as parts side by side (set.z01, ..., set.zip) or as floppies in an
// injected drive A:, whose disk events bring the disks in order and then give
// up. Whatever the bytes and the cuts, the run must end (no crash, no hang,
// no disk asked for without end) and write nothing outside its folder.
//
// Input layout:
//   byte 0         bit 0: floppies (else parts); bits 1-2: disks - 2 (2 to 5)
//   disks - 1      16-bit little-endian cut offsets into the set's bytes
//   the rest       the set's bytes, first disk to last
//
// The set's bytes are mutated as one archive (ZipMutator.h), the layout bytes
// and the rest now and then byte by byte.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
  Scratch() : TFuzzScratch("vlqspanfuzz-") {}
  void Reset() const {
    std::error_code ec;
    fs::remove_all(nativeRoot, ec);
    fs::create_directories(nativeRoot / "set", ec);
    fs::create_directories(nativeRoot / "out", ec);
  }
  std::string Out() const { return root + "out\\"; }
};

void Write(const std::string& path, const uint8_t* data, size_t size) {
  plat::File f = plat::File::CreateWrite(path);
  if (!f.IsOpen()) std::abort();
  if (size) f.Write(data, size);
  f.Close();
}

void CheckNothingOutside(const Scratch& s) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(s.nativeRoot, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(s.nativeRoot);
    const std::string top = rel.begin()->string();
    if (top == "out" || top == "set" || top.rfind("disk", 0) == 0) continue;
    std::fprintf(stderr, "written outside the extraction folder: %s\n", it->path().c_str());
    std::abort();
  }
}

size_t HeaderSize(const uint8_t* data) {
  return 1 + 2 * (1 + ((data[0] >> 1) & 3));
}

}  // namespace
}  // namespace vlq::test

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  using namespace vlq::test;
  if (size < 1 || seed % 4 == 0 || size < HeaderSize(data)) return LLVMFuzzerMutate(data, size, maxSize);
  const size_t header = HeaderSize(data);
  return header + MutateZip(data + header, size - header, maxSize - header, seed / 4);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq::test;
  static const Scratch s;
  if (size < 1) return 0;
  const bool floppies = (data[0] & 1) != 0;
  const size_t disks = 2 + ((data[0] >> 1) & 3);
  const size_t header = 1 + 2 * (disks - 1);
  if (size < header) return 0;
  const uint8_t* bytes = data + header;
  const size_t length = size - header;
  std::vector<size_t> cuts{0};
  for (size_t k = 0; k + 1 < disks; ++k)
    cuts.push_back(std::min<size_t>(data[1 + 2 * k] | data[2 + 2 * k] << 8, length));
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(length);

  s.Reset();
  std::vector<std::string> folders;
  std::string archive;
  for (size_t k = 0; k < disks; ++k) {
    const uint8_t* from = bytes + cuts[k];
    const size_t n = cuts[k + 1] - cuts[k];
    if (floppies) {
      const std::string folder = s.root + "disk" + std::to_string(k + 1);
      plat::CreateDir(folder);
      Write(folder + "\\set.zip", from, n);
      folders.push_back(plat::posix::ToNativePath(folder));
    } else {
      const bool last = k + 1 == disks;
      Write(s.root + "set\\set." + (last ? std::string("zip") : "z0" + std::to_string(k + 1)), from, n);
    }
  }

  // The disks in order, twice over for the events that ask again; then Cancel.
  size_t answers = 0;
  const auto insert = [&](size_t disk) {
    plat::posix::InjectedVolume v;
    v.folder = folders[disk - 1];
    v.label = "PKBACK# 00" + std::to_string(disk);
    v.type = plat::kDriveRemovable;
    plat::posix::InjectVolume('A', v);
  };
  const auto answer = [&](size_t disk, bool& cancel) {
    cancel = ++answers > 4 * disks;
    if (!cancel) insert(disk);
  };

  vlq::TUnZIP zip;
  zip.SetConfirmOverwrites(false);
  zip.FileSpec()->Add("*.*");
  zip.OnGetZipLastDisk = [&](vlq::TObject*, bool& cancel) { answer(disks, cancel); };
  zip.OnGetZipFirstDisk = [&](vlq::TObject*, bool& cancel) { answer(1, cancel); };
  zip.OnGetZipNextDisk = [&](vlq::TObject*, const std::string& volume, bool& cancel) {
    const size_t wanted = static_cast<size_t>(std::max(1, std::min(std::atoi(volume.c_str()), 5)));
    answer(std::min(wanted, disks), cancel);
  };
  try {
    if (floppies) insert(1);
    zip.SetArchiveFile(floppies ? std::string("A:\\set.zip") : s.root + "set\\set.zip");
    zip.SetExtractDir(s.Out());
    zip.Extract();
  } catch (const vlq::E_RAISE&) {
    // A refused archive: the clear error a host sees.
  } catch (const plat::EInOutError&) {
    // The file could not be read while it was classified.
  }
  plat::posix::ClearVolumes();
  CheckNothingOutside(s);
  return 0;
}
