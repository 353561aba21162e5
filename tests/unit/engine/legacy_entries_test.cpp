// Shrunk, reduced and imploded entries through the component: the dispatch by
// method, the cipher in front of the legacy decoders, the CRC check after them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LegacyStreams.h"
#include "engine_expect.h"
#include "engine_support.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

std::string Text(size_t n, uint32_t seed) {
  const std::vector<uint8_t> t = vlq::test::SampleText(n, seed);
  return {t.begin(), t.end()};
}

std::string Packed(const vlq::test::TBitWriter& w) {
  return {w.Bytes().begin(), w.Bytes().end()};
}

// Shrunk with every byte as its own 9-bit code: each code after the first
// defines a string that is never used, which the decoder must still keep.
TestEntry Shrunk(const std::string& name, const std::string& data) {
  vlq::test::TBitWriter w;
  for (unsigned char c : data) w.Put(c, 9);
  return {name, data, 1, Packed(w)};
}

// Reduced with every follower set empty: plain bytes, DLE escaped as DLE 0.
TestEntry Reduced(const std::string& name, const std::string& data, uint16_t method) {
  vlq::test::TBitWriter w;
  for (int i = 0; i < 256; ++i) w.Put(0, 6);
  for (unsigned char c : data) {
    w.Put(c, 8);
    if (c == 144) w.Put(0, 8);
  }
  return {name, data, method, Packed(w)};
}

TestEntry Imploded(const std::string& name, const std::string& data, bool bigWindow, bool literalTree) {
  const vlq::test::TImplodeEncoder enc{bigWindow, literalTree};
  const std::vector<uint8_t> packed = enc.Encode({data.begin(), data.end()});
  TestEntry e{name, data, 6, {packed.begin(), packed.end()}};
  e.flags = enc.Flags();
  return e;
}

TEST(LegacyEntries, PlainAndEncryptedExtractWithGoodCrcs) {
  std::vector<TestEntry> entries;
  for (const std::optional<std::string>& password :
       {std::optional<std::string>{}, std::optional<std::string>{"old"}}) {
    const std::string tag = password ? "enc-" : "plain-";
    std::vector<TestEntry> some = {
        Shrunk(tag + "shrunk.txt", Text(5000, 1)),
        Reduced(tag + "reduced1.txt", Text(40000, 2), 2),
        Reduced(tag + "reduced4.txt", Text(3000, 3), 5),
        Imploded(tag + "imp4k2.txt", Text(70000, 4), false, false),
        Imploded(tag + "imp4k3.txt", Text(9000, 5), false, true),
        Imploded(tag + "imp8k2.txt", Text(9000, 6), true, false),
        Imploded(tag + "imp8k3.txt", Text(50000, 7), true, true),
    };
    for (TestEntry& e : some) {
      e.password = password;
      entries.push_back(e);
    }
  }
  ScratchDir dir;
  const std::string archivePath = dir / "legacy.zip";
  const std::string out = dir / "out\\";
  WriteFileBytes(archivePath, BuildZip({entries}));
  vlq::TUnZIP zip;
  zip.SetArchiveFile(archivePath);
  zip.SetExtractDir(out);
  zip.FileSpec()->Add("*.*");
  zip.Passwords()->Add("old");
  ExpectEveryEntryExtractedAndPassed(zip, out, entries);
}

}  // namespace
}  // namespace vlq::test
