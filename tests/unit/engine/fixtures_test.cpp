// Real archives from other archivers, extracted as a host would: every one
// must be classified, walked and extracted without a crash and without a file
// landing outside the extraction folder; the stored ones must pass their CRC.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "engine_support.h"
#include "platform.h"
#include "vlqUnZIP.h"

using namespace enginetest;

namespace {

struct RunResult {
  int32_t count = -1;  // -1: Extract raised
  std::vector<std::string> ends;
  std::vector<int32_t> errors;
};

RunResult ExtractInto(const std::string& archive, const std::string& folder) {
  RunResult result;
  vlq::TUnZIP zip;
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

TEST(FixturesTest, StoredArchivesFromOtherArchiversExtractWithGoodCrcs) {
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

TEST(FixturesTest, DeflatedArchivesExtractWithGoodCrcs) {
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

TEST(FixturesTest, BrokenEntriesFailAloneAndTheRestExtract) {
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

TEST(FixturesTest, UnsupportedMethodIsReportedPerEntry) {
  ScratchDir scratch;
  const RunResult r = ExtractInto(Fixture("commons-compress/moby.zip"), scratch / "x\\");
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.ends, std::vector<std::string>{"fail"});
  EXPECT_EQ(r.errors, std::vector<int32_t>{vlq::ecUnsupportedMethod});
}

TEST(FixturesTest, EveryArchiveStaysInsideItsFolder) {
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
