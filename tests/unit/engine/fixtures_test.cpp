// Real archives from other archivers, extracted as a host would: every one
// must be classified, walked and extracted without a crash and without a file
// landing outside the extraction folder; the stored ones must pass their CRC.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "FixturesDir.h"
#include "engine_support.h"
#include "platform.h"
#include "vlqTypes.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

struct RunResult {
  int32_t count = -1;  // -1: Extract raised
  std::vector<std::string> ends;
  std::vector<int32_t> errors;
};

RunResult ExtractInto(const std::string& archive, const std::string& folder,
                      const std::vector<std::string>& passwords = {}) {
  RunResult result;
  vlq::TUnZIP zip;
  for (const std::string& p : passwords) zip.Passwords()->Add(p);
  zip.SetZipCmntBufSize(32767);
  try {
    zip.SetArchiveFile(archive);
  } catch (const plat::EInOutError&) {
    return result;
  }
  zip.SetExtractDir(folder);
  zip.FileSpec()->Add("*.*");
  zip.SetConfirmOverwrites(false);
  zip.OnEnd = [&](vlq::TObject*, const std::string&, bool pass) {
    result.ends.push_back(pass ? "pass" : "fail");
  };
  zip.OnError = [&](vlq::TObject*, const std::string&, const std::string&, const std::string&, int32_t code) {
    result.errors.push_back(code);
  };
  try {
    result.count = zip.Extract();
  } catch (const vlq::E_RAISE&) {
  }
  return result;
}

std::string Fixture(const std::string& relative) {
  std::string native = std::string(VLQ_FIXTURES_DIR) + "/" + relative;
#ifdef _WIN32
  std::replace(native.begin(), native.end(), '/', '\\');
#endif
  return WindowsPath(native);
}

// Every test here reads the folder of real archives.
class FixturesTest : public ::testing::Test {
 protected:
  void SetUp() override { VLQ_REQUIRE_FIXTURES(); }
};

TEST_F(FixturesTest, StoredArchivesFromOtherArchiversExtractWithGoodCrcs) {
  struct Case {
    const char* file;
    std::vector<std::string> files;  // what lands in the folder
  };
  const Case cases[] = {
      {"commons-compress/utf8-7zip-test.zip", {}},
      {"sharpcompress/Zip.none.datadescriptors.zip", {"first.txt", "second.txt"}},
      {"yauzl/linux-info-zip.zip", {"a.txt", "b.txt"}},
      {"snyk-zip-slip/zip-slip.zip", {"good.txt", "tmp\\evil.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir scratch;
    const RunResult r = ExtractInto(Fixture(c.file), scratch / "x\\");
    EXPECT_GT(r.count, 0);
    EXPECT_EQ(r.ends, std::vector<std::string>(static_cast<size_t>(r.count), "pass"));
    EXPECT_TRUE(r.errors.empty());
    if (!c.files.empty()) {
      std::vector<std::string> expected;
      for (const std::string& f : c.files) expected.push_back("x\\" + f);
      EXPECT_EQ(ListFiles(scratch.Path()), expected);
    }
  }
}

TEST_F(FixturesTest, DeflatedArchivesExtractWithGoodCrcs) {
  for (const char* file : {"defacto2-server/PKZ204EN.ZIP", "rubyzip/gpbit3stored.zip",
                           "sharpcompress/Zip.deflate.dd.zip", "commons-compress/test-winzip.zip"}) {
    SCOPED_TRACE(file);
    ScratchDir scratch;
    const RunResult r = ExtractInto(Fixture(file), scratch / "x\\");
    EXPECT_GT(r.count, 0);
    EXPECT_EQ(r.ends, std::vector<std::string>(static_cast<size_t>(r.count), "pass"));
    EXPECT_TRUE(r.errors.empty());
  }
}

TEST_F(FixturesTest, BrokenEntriesFailAloneAndTheRestExtract) {
  // storedok, storedcrcerror, deflateok, deflatecrcerror, deflatezliberror,
  // cryptok (encrypted; no password and no OnGetPassword handler).
  ScratchDir scratch;
  const RunResult r = ExtractInto(Fixture("libzip/broken.zip"), scratch / "x\\");
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.ends, (std::vector<std::string>{"pass", "fail", "pass", "fail", "fail", "fail"}));
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_TRUE(r.errors[0] == vlq::ecBadBlock || r.errors[0] == vlq::ecIncompleteCodeSet) << r.errors[0];
  EXPECT_EQ(r.errors[1], vlq::ecEventNotAssigned);
  EXPECT_TRUE(PathExists(scratch / "x\\deflatezliberror"));
  EXPECT_FALSE(PathExists(scratch / "x\\cryptok"));
}

// The first local record of `archive` with the given method, as a test entry
// holding its packed data and its implode variant bits (data left empty).
TestEntry FirstRecordOfMethod(const std::string& archive, uint16_t method) {
  size_t pos = 0;
  while (pos + 30 <= archive.size() &&
         vlq::GetU32(reinterpret_cast<const uint8_t*>(archive.data() + pos)) == vlq::kLocalHeaderSig) {
    const uint8_t* h = reinterpret_cast<const uint8_t*>(archive.data() + pos);
    const size_t nameLength = vlq::GetU16(h + 26);
    const size_t dataStart = pos + 30 + nameLength + vlq::GetU16(h + 28);
    const size_t packedSize = vlq::GetU32(h + 18);
    if (vlq::GetU16(h + 8) == method) {
      TestEntry e{archive.substr(pos + 30, nameLength)};
      e.method = method;
      e.flags = vlq::GetU16(h + 6) & 0x0006;
      e.packed = archive.substr(dataStart, packedSize);
      return e;
    }
    pos = dataStart + packedSize;
  }
  return {};
}

// No archiver at hand encrypts shrunk, reduced or imploded data, so real
// entries of those methods are encrypted here, their packed data as it
// stands, and must decipher to what the plain entry gives. A password that
// passes only the check byte feeds the decoder garbage instead, which must
// fail that entry and nothing else.
TEST_F(FixturesTest, LegacyEntriesEncryptedHereDecipherAsTheirPlainOriginals) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"oldunzip/example-s.zip", 1},
      {"sharpcompress/Zip.reduce1.zip", 2},
      {"sharpcompress/Zip.reduce2.zip", 3},
      {"sharpcompress/Zip.reduce3.zip", 4},
      {"oldunzip/example-r.zip", 5},
      {"oldunzip/example-i.zip", 6},
      {"commons-compress/imploding-8Kdict-3trees.zip", 6},
  };
  for (const auto& [file, method] : cases) {
    SCOPED_TRACE(file);
    ScratchDir scratch;
    TestEntry entry = FirstRecordOfMethod(ReadFileBytes(Fixture(file)), method);
    ASSERT_FALSE(entry.name.empty());
    const RunResult plain = ExtractInto(Fixture(file), scratch / "plain\\");
    ASSERT_FALSE(plain.ends.empty());
    entry.data = ReadFileBytes(scratch / ("plain\\" + entry.name));
    ASSERT_FALSE(entry.data.empty());
    entry.password = "legacy";

    TestArchive encrypted;
    encrypted.entries = {entry, TestEntry{"after.txt", "after"}};
    WriteFileBytes(scratch / "enc.zip", BuildZip(encrypted));
    const RunResult right = ExtractInto(scratch / "enc.zip", scratch / "right\\", {"legacy"});
    EXPECT_EQ(right.ends, (std::vector<std::string>{"pass", "pass"}));
    EXPECT_EQ(ReadFileBytes(scratch / ("right\\" + entry.name)), entry.data);

    const RunResult wrong =
        ExtractInto(scratch / "enc.zip", scratch / "wrong\\", {PasswordPassingTheCheck(entry)});
    EXPECT_EQ(wrong.count, 2);
    EXPECT_EQ(wrong.ends, (std::vector<std::string>{"fail", "pass"}));
  }
}

TEST_F(FixturesTest, UnsupportedMethodIsReportedPerEntry) {
  ScratchDir scratch;
  const RunResult r = ExtractInto(Fixture("commons-compress/moby.zip"), scratch / "x\\");
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.ends, std::vector<std::string>{"fail"});
  EXPECT_EQ(r.errors, std::vector<int32_t>{vlq::ecUnsupportedMethod});
}

TEST_F(FixturesTest, EveryArchiveStaysInsideItsFolder) {
  namespace fs = std::filesystem;
  std::vector<std::string> archives;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(VLQ_FIXTURES_DIR, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) archives.push_back(it->path().string());
  ASSERT_GT(archives.size(), 50u);

  for (const std::string& native : archives) {
    SCOPED_TRACE(native);
    ScratchDir scratch;
    ExtractInto(WindowsPath(native), scratch / "x\\");
    for (const std::string& file : ListFiles(scratch.Path())) EXPECT_EQ(file.rfind("x\\", 0), 0u) << file;
  }
}

}  // namespace
}  // namespace vlq::test
