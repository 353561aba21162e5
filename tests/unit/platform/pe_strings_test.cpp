// String resources of executables: the loader's call on Windows and the portable reader (which
// answers natively) must agree, and the reader must survive damaged files.
#include "common/pe_strings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FixturesDir.h"
#include "pe_builder.h"
#include "platform.h"
#include "test_folder.h"

namespace vlq::test {
namespace {

// Seven ids spread over four 16-string blocks, since block n holds ids (n-1)*16 to (n-1)*16+15:
// ids 1, 2, 3 and 15 land in block 1, 16 opens block 2 right at the boundary, 100 falls in block 7
// at slot 4, and 4000 gives 4000>>4 = 250, plus 1, so block 251 at slot 0.
const std::map<std::uint32_t, std::u16string> kStrings = {
    {1, u"1234"},
    {2, u"98765"},
    {3, u"caf\u00E9 \u20AC"},
    {15, u"last of block 1"},
    {16, u"first of block 2"},
    {100, u"\u0416 no ANSI form"},
    {4000, u"far away"},
};

std::string AsBytes(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

TEST(PlatformStringResources, StringsOfAnExecutableLoadById) {
  TestFolder dir;
  const std::string path = dir / "strings.exe";
  vlq::test::WriteFile(path, AsBytes(BuildStringTableImage(kStrings).bytes));
  // LoadStringResource hands back ANSI bytes, so id 3 comes back single-byte encoded and id 100's
  // character with no ANSI form turns into '?'. Ids 0, 4 and 17 are empty slots of existing
  // blocks, 3999 lies in block 250 which was never built, and 4001 is an empty slot of block 251;
  // all of them must read as absent.
  const std::map<std::uint32_t, std::optional<std::string>> expected = {
      {1, "1234"},
      {2, "98765"},
      {3, "caf\xE9 \x80"},
      {15, "last of block 1"},
      {16, "first of block 2"},
      {100, "? no ANSI form"},
      {4000, "far away"},
      {0, std::nullopt},
      {4, std::nullopt},
      {17, std::nullopt},
      {3999, std::nullopt},
      {4001, std::nullopt},
  };
  for (const auto& [id, text] : expected) {
    SCOPED_TRACE(id);
    EXPECT_EQ(plat::LoadStringResource(path, id), text);
  }
  // Both a file that does not exist and one that starts with "MZ" but holds nothing else must
  // yield nullopt rather than fail.
  EXPECT_EQ(plat::LoadStringResource(dir / "missing.exe", 1), std::nullopt);
  vlq::test::WriteFile(dir / "plain.txt", "MZ but nothing else");
  EXPECT_EQ(plat::LoadStringResource(dir / "plain.txt", 1), std::nullopt);
}

TEST(PlatformStringResources, ReaderFindsEveryStringOfTheBuiltImage) {
  const PeImage image = BuildStringTableImage(kStrings);
  for (const auto& [id, text] : kStrings) {
    SCOPED_TRACE(id);
    // The portable reader answers in UTF-16, so it is compared against kStrings directly, with no
    // ANSI conversion.
    EXPECT_EQ(plat::pe::FindString(image.bytes.data(), image.bytes.size(), id), text);
  }
  // An id above 16 bits maps to block 0x1001, which the image does not contain.
  EXPECT_EQ(plat::pe::FindString(image.bytes.data(), image.bytes.size(), 0x10001), std::nullopt);
}

TEST(PlatformStringResources, ReaderRejectsDamagedImagesWithoutReadingOutside) {
  const PeImage good = BuildStringTableImage(kStrings);
  // Copies the good image and writes value little-endian over width bytes at a file offset taken
  // from the layout in pe_builder.h.
  auto patched = [&](std::size_t at, std::uint32_t value, int width) {
    std::vector<std::uint8_t> bytes = good.bytes;
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"no MZ", patched(0, 'X', 1)},
      {"PE header beyond the file", patched(0x3C, 0x7FFFFFF0u, 4)},
      {"PE header offset wraps", patched(0x3C, 0xFFFFFFFFu, 4)},
      {"no PE signature", patched(0x40, 'Q', 1)},
      {"absurd section count", patched(0x46, 0xFFFF, 2)},
      {"unknown optional header", patched(0x58, 0x999, 2)},
      {"too few data directories", patched(0x58 + 92, 2, 4)},
      {"resources outside every section", patched(0x58 + 96 + 16, 0x90000, 4)},
      {"section data beyond the file", patched(0x138 + 20, 0x7FFFFF00u, 4)},
      {"root claims 65535 entries", patched(0x200 + 14, 0xFFFF, 2)},
      {"data entry points outside", patched(good.first_data_entry, 0xFFFFFF00u, 4)},
      {"string length runs past the block", patched(good.first_block + 2, 0xFFFF, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ids 1 and 2 live in block 1 and id 16 in block 2, so damage to the first data entry or first
    // block may still leave id 16 readable.
    for (std::uint32_t id : {1u, 2u, 16u}) {
      const auto text = plat::pe::FindString(c.bytes.data(), c.bytes.size(), id);
      // Damage may leave some strings readable, but never yields text that is not in the table.
      if (text) {
        EXPECT_EQ(*text, kStrings.at(id));
      }
    }
  }
  // Every truncation of the image is rejected or still reads correctly.
  for (std::size_t size = 0; size < good.bytes.size(); ++size) {
    const auto text = plat::pe::FindString(good.bytes.data(), size, 16);
    if (text) {
      EXPECT_EQ(*text, kStrings.at(16)) << size;
    }
  }
  // Ending exactly at first_block keeps all headers and tables but none of block 1's strings.
  EXPECT_EQ(plat::pe::FindString(good.bytes.data(), good.first_block, 1), std::nullopt)
      << "the strings themselves cut off";
}

TEST(PlatformStringResources, RealSelfExtractorStringsAreReadable) {
  VLQ_REQUIRE_FIXTURES();
  const std::string sfx = std::string(VLQ_FIXTURES_DIR) +
#ifdef _WIN32
                          "\\node-stream-zip\\sfx.exe";
#else
                          "/node-stream-zip/sfx.exe";
#endif
  // The WinRAR stub's string table holds neither of the archive offsets a detector probes for.
  for (std::uint32_t id : {1u, 2u, 3u, 4u}) EXPECT_EQ(plat::LoadStringResource(sfx, id), std::nullopt) << id;
  int found = 0;
  // Counts the ids in 100 to 199 that load, so the real table is shown to be readable without
  // pinning its contents.
  for (std::uint32_t id = 100; id < 200; ++id) found += plat::LoadStringResource(sfx, id).has_value();
  EXPECT_GT(found, 10);
}

}  // namespace
}  // namespace vlq::test
