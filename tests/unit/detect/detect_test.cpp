// Archive type detection: signatures, self-extractor stubs, the end-record
// window, leading data, and every real archive of the fixture collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FixturesDir.h"
#include "temp_folder.h"
#include "vlqDetect.h"
#include "vlqDiskMan.h"
#include "vlqGbls.h"
#include "zip_writer.h"

namespace vlq::test {
namespace {

// The three results the tests compare, copied out of TArchiveInfo.
struct Detected {
  TArcType type;
  int64_t start;
  uint8_t headFlag;
};

class Detection : public ::testing::Test {
 protected:
  // window is handed straight to DetectArchiveType as the span searched for the end record; the
  // comment tests show an end record is found only when its comment fits inside it.
  TArchiveInfo Detect(const std::string& path, int32_t window) {
    TArchiveInfo info;
    DetectArchiveType(path, window, disk_, info);
    return info;
  }
  // Writes the bytes to a temp file under name, because detection works on paths and some cases
  // depend on the extension.
  Detected Classify(const std::string& name, const std::string& bytes, int32_t window = 32767) {
    const TArchiveInfo info = Detect(tmp_.Write(name, bytes), window);
    return {info.ArcType, info.ArchiveStart, info.HeadFlag};
  }

  TempFolder tmp_;
  TDiskManager disk_;
};

// An archive's bytes and where its central directory starts in them.
struct Built {
  std::string bytes;
  int32_t centralOffset = 0;
};

// centralOffset is the absolute position of the directory, prefix included, which is the start
// detection reports when it follows the end-record chain.
Built Build(std::vector<TestEntry> entries, TestArchive archive = {}) {
  archive.entries = std::move(entries);
  ZipLayout layout;
  Built built;
  built.bytes = BuildZip(archive, &layout);
  built.centralOffset = static_cast<int32_t>(layout.centralDirectory);
  return built;
}

// A comment of length bytes moves the end record's signature that far back from the end of the
// file.
TestArchive Commented(size_t length) {
  TestArchive a;
  a.comment.assign(length, 'c');
  return a;
}

TestArchive Prefixed(const std::string& prefix, bool offsetsCountPrefix) {
  TestArchive a;
  a.prefix = prefix;
  a.offsetsCountPrefix = offsetsCountPrefix;
  return a;
}

std::string Stub(size_t size);

// Used unchanged by several tests so that only the stub or prefix in front of it varies.
std::string TwoEntries(const TestArchive& layout = {}) {
  return Build({{"readme.txt", "hello\r\n"}, {"docs/a.txt", std::string(300, 'a')}}, layout).bytes;
}

// Types are compared by name so that a failure prints readable names instead of numbers.
void ExpectDetected(const Detected& got, TArcType type, int32_t start, uint8_t headFlag, const char* what) {
  EXPECT_EQ(ArcTypeName(got.type), std::string(ArcTypeName(type))) << what;
  EXPECT_EQ(got.start, start) << what;
  EXPECT_EQ(got.headFlag, headFlag) << what;
}

TEST_F(Detection, CommentWindowDecidesCentralOrLocalMode) {
  // A 2000-byte comment just fits a 2000-byte window, so the chain is followed and the start is
  // the central directory; one byte more falls back to local-header detection with a start of 0.
  const auto fits = Build({{"a.txt", "abc"}}, Commented(2000));
  ExpectDetected(Classify("fits.zip", fits.bytes, 2000), atZip, fits.centralOffset, hfFullChain,
                 "2000-byte comment");
  const auto longer = Build({{"a.txt", "abc"}}, Commented(2001));
  ExpectDetected(Classify("long.zip", longer.bytes, 2000), atZip, 0, hfLocalHeader, "2001-byte comment");
  // Without a window set only a comment-less end record is found.
  const auto none = Build({{"a.txt", "abc"}});
  ExpectDetected(Classify("none.zip", none.bytes, 0), atZip, none.centralOffset, hfFullChain,
                 "no comment, window 0");
  ExpectDetected(Classify("one.zip", Build({{"a.txt", "abc"}}, Commented(1)).bytes, 0), atZip, 0,
                 hfLocalHeader, "1-byte comment, window 0");
}

TEST_F(Detection, LeadingZeroBytesAreSkipped) {
  // With offsets that ignore the zeros, detection starts at the first local header at 100; with
  // offsets that count them, the chain checks out.
  const std::string zeros(100, '\0');
  ExpectDetected(Classify("z1.zip", TwoEntries(Prefixed(zeros, false))), atZip, 100, 17,
                 "offsets without the zeros");
  const auto adjusted = Build({{"a.txt", "abc"}}, Prefixed(zeros, true));
  ExpectDetected(Classify("z2.zip", adjusted.bytes), atZip, adjusted.centralOffset, hfFullChain,
                 "offsets with the zeros");
}

// All zeros except the leading MZ, so the stub is told apart only by that signature and its size.
std::string Stub(size_t size) {
  std::string s(size, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  return s;
}

TEST_F(Detection, SelfExtractorStubsOfKnownSizes) {
  // For each of these stub sizes, the expected start is the first byte after the stub.
  ExpectDetected(Classify("s1.exe", Stub(15770) + TwoEntries()), atZipExe, 15770, hfLocalHeader,
                 "stub of 15 770 bytes");
  ExpectDetected(Classify("s2.exe", Stub(7612) + TwoEntries()), atZipExe, 7612, hfLocalHeader,
                 "stub of 7 612 bytes");
  // The third known stub leaves HeadFlag as detection cleared it.
  ExpectDetected(Classify("s3.exe", Stub(25661) + TwoEntries()), atZipExe, 25661, 0, "stub of 25 661 bytes");
}

TEST_F(Detection, ExecutableWithAppendedArchiveElsewhere) {
  // Offsets that count the stub: the end-record chain checks out.
  const auto adjusted = Build({{"a.txt", "abc"}}, Prefixed(Stub(20000), true));
  ExpectDetected(Classify("e1.exe", adjusted.bytes), atZipExe, adjusted.centralOffset, hfFullChain,
                 "adjusted offsets");
  // Offsets that do not: local headers are looked for from 25 000 on.
  ExpectDetected(Classify("e2.exe", Stub(26000) + TwoEntries()), atZipExe, 26000, hfLocalHeader,
                 "unadjusted offsets");
  // No end record at all: the embedded scan from 17 000 finds the local header.
  const std::string truncated = Stub(18000) + TwoEntries().substr(0, 60);
  ExpectDetected(Classify("e3.exe", truncated), atZipExe, 18000, hfLocalHeader, "no end record");
  // For both the LHA and the RAR marker appended at 20000, the expected start is 20001, one past
  // where the marker begins.
  ExpectDetected(Classify("e4.exe", Stub(20000) + "xx-lh5-" + std::string(100, 'x')), atLhaExe, 20001, 0,
                 "LHA marker");
  ExpectDetected(Classify("e5.exe", Stub(20000) + "Rar!" + std::string(100, 'x')), atRarExe, 20001, 0,
                 "RAR marker");
  // A bare stub with nothing after it is reported as unknown with a start of 0.
  ExpectDetected(Classify("e6.exe", Stub(20000)), atUnknown, 0, 0, "nothing appended");
}

TEST_F(Detection, EndOfDosImageLeadsToTheHeader) {
  // 3 pages with 100 bytes in the last: the image ends at 2 * 512 + 100.
  std::string exe = Stub(2000);
  // Offset 2 holds the bytes used in the last page and offset 4 the page count: (3 - 1) * 512 +
  // 100 = 1124, which is where the markers below are placed.
  PutU16(reinterpret_cast<uint8_t*>(exe.data()) + 2, 100);
  PutU16(reinterpret_cast<uint8_t*>(exe.data()) + 4, 3);
  std::string rar = exe;
  rar.replace(1124, 4, "Rar!");
  // The expected starts sit one past each marker's first byte: 1125 for "Rar!" at 1124, and 1127
  // below for the ARJ bytes at 1126.
  ExpectDetected(Classify("i1.exe", rar), atRarExe, 1125, 0, "RAR after the image");
  std::string arj = exe;
  arj.replace(1126, 2, "\x60\xEA");  // bytes 2 and 3 after the image
  ExpectDetected(Classify("i2.exe", arj), atArjExe, 1127, 0, "ARJ header two bytes after the image");
}

TEST_F(Detection, JarExtensionInAnyCase) {
  // The extension is matched whatever its case.
  for (const char* name : {"a.jar", "B.JAR", "c.JaR"})
    EXPECT_EQ(ArcTypeName(Classify(name, TwoEntries()).type), std::string("atJar")) << name;
  // Only the final extension counts, and a recognised stub overrides the .jar extension.
  EXPECT_EQ(Classify("d.jar.zip", TwoEntries()).type, atZip);
  EXPECT_EQ(Classify("e.jar", Stub(15770) + TwoEntries()).type, atZipExe);
}

TEST_F(Detection, TinyFiles) {
  // Below 20 bytes a file counts as an open error with a start of 1, while exactly 20 bytes is
  // read and classified.
  ExpectDetected(Classify("19.bin", std::string(19, 'a')), atFileOpenErr, 1, 0, "19 bytes");
  ExpectDetected(Classify("20.bin", "abcdefghijklmnopqrst"), atUnknown, 0, 0, "20 letters");
  ExpectDetected(Classify("pk.bin", std::string("PK\3\4") + std::string(16, 'x')), atZip, 0, hfLocalHeader,
                 "20 bytes with a local signature");
  EXPECT_EQ(Classify("empty.bin", "").type, atFileOpenErr);
  // The end record alone is never found: the window never reaches its first byte.
  EXPECT_EQ(Classify("end.zip", Build({}).bytes).headFlag & hfEndRecord, 0);
}

TEST_F(Detection, MissingAndEmptyNames) {
  TArchiveInfo info;
  // Set beforehand to show that detection overwrites it: an empty name gives atNA and a missing
  // file gives atFileOpenErr.
  info.ArcType = atZip;
  DetectArchiveType("", 0, disk_, info);
  EXPECT_EQ(info.ArcType, atNA);
  DetectArchiveType(tmp_.path() + "\\missing.zip", 0, disk_, info);
  EXPECT_EQ(info.ArcType, atFileOpenErr);
}

TEST_F(Detection, OtherFormatsAtTheStart) {
  std::string ace(40, 'x');
  ace.replace(7, 7, "**ACE**");
  EXPECT_EQ(Classify("a.ace", ace).type, atACE);
  // "begin 644" counts at the start of the file or of any line, but not in the middle of a line.
  EXPECT_EQ(Classify("a.uue", "begin 644 a.txt\n" + std::string(40, 'M')).type, atUue);
  EXPECT_EQ(Classify("b.uue", "some text\nbegin 644 a.txt\n" + std::string(40, 'M')).type, atUue);
  EXPECT_EQ(Classify("c.txt", "some text begin 644 a.txt\n" + std::string(40, 'M')).type, atUnknown);

  // A ustar member header: name, sizes in octal, and the checksum that tar
  // writes (sum of the header with its checksum field read as spaces).
  std::string tar(1536, '\0');
  // Member name, mode, size of 5 in octal, type flag '0' at 156 and the ustar magic at 257.
  tar.replace(0, 5, "a.txt");
  tar.replace(100, 7, "0000644");
  tar.replace(124, 11, "00000000005");
  tar[156] = '0';
  tar.replace(257, 5, "ustar");
  unsigned sum = 0;
  for (int k = 0; k < 512; ++k) sum += (k >= 148 && k < 156) ? ' ' : static_cast<unsigned char>(tar[k]);
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  // Six octal digits and a NUL fill bytes 148 to 154, and byte 155 keeps its zero fill.
  tar.replace(148, 7, std::string(field, 6) + '\0');
  EXPECT_EQ(ArcTypeName(Classify("a.tar", tar).type), std::string("atTar"));
  // Flipping one bit of a checksum digit breaks the sum, and the file is no longer taken as tar.
  tar[149] ^= 1;
  EXPECT_EQ(Classify("b.tar", tar).type, atUnknown);
}

struct SignatureCase {
  const char* bytes;
  TArcType start;
  TArcType embedded;
};

TEST_F(Detection, SignatureTable) {
  // Each four-byte case is classified twice: once as found at the start of the file, once as found
  // embedded after a stub.
  const SignatureCase cases[] = {
      {"PK\3\4", atZip, atZipExe},
      {"PK\5\6", atZip, atZipExe},
      {"PKG4", atNA, atNA},
      {"MSCF", atCab, atUnsupported},
      {"BH\5\7", atBh, atBhExe},
      {"\x13\x5D\x65\x8C", atMsGZ, atUnsupported},
      {"HAxx", atHa, atUnsupported},
      {"\x1F\x8Bxx", atGZip, atUnsupported},
      {"\x1F\x9Dxx", atGZip, atUnsupported},
      {"\x1F\x9Exx", atGZip, atUnsupported},
      {"\x1F\x1Exx", atGZip, atUnsupported},
      {"\x25\x21xx", atGZip, atUnsupported},
      {"\x1F\xA0xx", atGZip, atUnsupported},
      {"\x60\xEAxx", atArj, atArjExe},
      {"ZOxx", atZoo, atUnsupported},
      {"xx-l", atLha, atLhaExe},
      {"Rar!", atRar, atRarExe},
      {"\x1A\x0Axx", atPak, atPakExe},
      {"\x1A\x0Bxx", atPak, atPakExe},
      {"\x1A\x1Exx", atArc, atUnsupported},
      {"\x1A\x02xx", atArc, atUnsupported},
      {"\x1A\x08xx", atArc, atArcExe},
      {"\x1A\x09xx", atArc, atArcExe},
      {"\xB7\x92xx", atArcExe, atArcExe},
      {"\xB7\xDFxx", atArcExe, atArcExe},
      {"abcd", atUnknown, atUnknown},
  };
  TArchiveInfo info;
  // Built on a path that does not exist; the test only calls ClassifySignature on the buffers
  // themselves.
  TArchiveDetector detector(tmp_.path() + "\\none.zip", 0, disk_, info);
  for (const SignatureCase& c : cases) {
    const auto* sig = reinterpret_cast<const uint8_t*>(c.bytes);
    EXPECT_EQ(ArcTypeName(detector.ClassifySignature(sig, false)), std::string(ArcTypeName(c.start)))
        << c.bytes;
    EXPECT_EQ(ArcTypeName(detector.ClassifySignature(sig, true)), std::string(ArcTypeName(c.embedded)))
        << c.bytes;
  }
  // The signature below also sets ArchiveStart to a fixed value, replacing the 1 set here.
  info.ArchiveStart = 1;
  detector.ClassifySignature(reinterpret_cast<const uint8_t*>("\xB7\x92xx"), false);
  EXPECT_EQ(info.ArchiveStart, 7717);
}

TEST_F(Detection, SpanningAndCentralSignaturesOnAFixedDrive) {
  std::string marker = std::string("PK\x07\x08") + TwoEntries();
  // A spanning marker in front of the local header still gives a ZIP starting at 0, even with no
  // end record in the first 200 bytes.
  ExpectDetected(Classify("span.zip", marker.substr(0, 200)), atZip, 0, hfLocalHeader,
                 "spanning marker, no end record");
  // A file that opens with a central header is not classified as any archive.
  ExpectDetected(Classify("cd.zip", std::string("PK\1\2") + std::string(60, 'x')), atNA, 0, 0,
                 "central header first");
}

TEST(ResourceIntegers, ParsedAsTheStringResourceProbeReadsThem) {
  int32_t v = 0;
  EXPECT_TRUE(ParseResourceInteger("15770", v));
  EXPECT_EQ(v, 15770);
  // "$" marks hexadecimal; 0x3D9A is 15770, the first stub size above.
  EXPECT_TRUE(ParseResourceInteger("$3D9A", v));
  EXPECT_EQ(v, 0x3D9A);
  EXPECT_TRUE(ParseResourceInteger("-12", v));
  EXPECT_EQ(v, -12);
  // Empty text, trailing non-digits and a lone minus sign are all refused.
  EXPECT_FALSE(ParseResourceInteger("", v));
  EXPECT_FALSE(ParseResourceInteger("12a", v));
  EXPECT_FALSE(ParseResourceInteger("-", v));
}

// Every archive of the collection is classified without an exception, twice:
// with the component's default window and with the widest one.
TEST_F(Detection, EveryFixtureIsClassified) {
  VLQ_REQUIRE_FIXTURES();
  namespace fs = std::filesystem;
  int zips = 0, files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VLQ_FIXTURES_DIR))) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Detection takes Windows-style names ("\\" separators; the posix side maps them).
    const std::string path = ToBackslashes(entry.path().string());
    const std::string ext = entry.path().extension().string();
    for (int32_t window : {0, 32767}) {
      TArchiveInfo info;
      ASSERT_NO_THROW(DetectArchiveType(path, window, disk_, info)) << path;
      EXPECT_NE(info.ArcType, atFileOpenErr) << path;
      // The start must fall inside the file for every fixture and both windows.
      EXPECT_GE(info.ArchiveStart, 0) << path;
      EXPECT_LE(info.ArchiveStart, info.ArchiveSize) << path;
      if (ext == ".zip" || ext == ".ZIP") {
        // Every plain archive is a ZIP; the exceptions are named in SOURCES.md:
        // last volumes of split sets (their first bytes are entry data) and
        // archives behind leading data whose offsets ignore it.
        const bool plainStart = info.ArcType == atZip;
        const std::string name = entry.path().filename().string();
        // These names are exempt because their first bytes are not a plain ZIP start.
        const bool known = name.find("split") != std::string::npos ||
                           name.find("multi") != std::string::npos || name == "junk-at-start.zip";
        if (!known) {
          EXPECT_TRUE(plainStart) << path << " is " << ArcTypeName(info.ArcType);
        }
        // Counted once per window, so each plain ZIP adds 2 to zips, while files counts each file
        // once.
        zips += plainStart;
      }
    }
  }
  // The lower bounds make the test fail when the fixture collection is mostly missing, instead of
  // passing on an empty loop.
  EXPECT_GT(files, 90);
  EXPECT_GT(zips, 150);
}

}  // namespace
}  // namespace vlq::test
