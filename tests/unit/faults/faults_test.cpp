// The engine when the world changes under it: a host that aborts inside an
// entry, and an archive that shrinks or goes between detection and extraction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "engine_support.h"
#include "platform.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

// Bytes that differ from block to block, so a misplaced block shows.
std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 32768);
  return s;
}

TestEntry Entry(const std::string& name, const std::string& data, bool deflated) {
  TestEntry e{name, data};
  if (deflated) {
    e.method = 8;
    e.packed = DeflateStoredBlocks(data);
  }
  return e;
}

// An abort from OnProgress inside the second of three entries: the run ends
// there, the cut file is gone (closed first: on Windows an open file cannot
// be removed), the first entry is whole, the third never begun; an abort at
// the last block of an entry leaves that entry whole, as its OnEnd says.
TEST(AbortFromOnProgress, EndsTheRunAndLeavesOnlyWholeEntries) {
  struct Case {
    const char* what;
    bool deflated;
    int abortAtPercent;  // of the second entry; 100 aborts after its last block
  };
  const Case cases[] = {
      {"stored, first block", false, 1},
      {"deflated, first block", true, 1},
      {"stored, last block", false, 100},
      {"deflated, last block", true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string one = Pattern(1000, 'a'), two = Pattern(100000, 'b');
    TUnZIP zip;
    const std::string out =
        PrepareExtraction(zip, dir,
                          {{Entry("one.bin", one, c.deflated), Entry("two.bin", two, c.deflated),
                            Entry("three.bin", "3", false)}});
    EventLog log;
    log.Attach(zip, {"OnBegin", "OnEnd", "OnError"});
    bool inSecond = false;
    zip.OnBegin = [&, begin = zip.OnBegin](TObject* s, const std::string& fn, int32_t n, bool& x) {
      begin(s, fn, n, x);
      inSecond = n == 2;
    };
    zip.OnProgress = [&](TObject* sender, uint8_t byFile, uint8_t) {
      if (inSecond && byFile >= c.abortAtPercent) static_cast<TUnZIP*>(sender)->SetAborted(true);
    };
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_TRUE(zip.Aborted());
    EXPECT_EQ(ReadFileBytes(out + "one.bin"), one);
    EXPECT_FALSE(PathExists(out + "three.bin"));
    const bool whole = c.abortAtPercent == 100;
    EXPECT_EQ(log.Only("OnEnd"),
              (std::vector<std::string>{"OnEnd " + out + "one.bin pass",
                                        "OnEnd " + out + "two.bin " + (whole ? "pass" : "fail")}));
    EXPECT_EQ(log.Only("OnBegin").size(), 2u);
    if (whole) {
      EXPECT_EQ(ReadFileBytes(out + "two.bin"), two);
      EXPECT_TRUE(log.Only("OnError").empty());
    } else {
      EXPECT_FALSE(PathExists(out + "two.bin"));
      // Whatever the decoder said of the cut data is said as the abort.
      for (const std::string& line : log.Only("OnError")) EXPECT_EQ(line, "OnError " + out + "two.bin 25400");
    }
    EXPECT_EQ(ListFiles(out).size(), whole ? 2u : 1u);
  }
}

// The archive removed after a run, before the next: the next Extract says it
// cannot open it, as an exception and through OnError, and writes nothing.
TEST(ArchiveChangesAfterDetection, VanishedArchiveCannotBeOpened) {
  ScratchDir dir;
  TUnZIP zip;
  const std::string out = PrepareExtraction(zip, dir, {{Entry("a.txt", "alpha", false)}});
  EXPECT_EQ(zip.Extract(), 1);
  ASSERT_TRUE(plat::RemoveFile(dir / "test.zip"));
  ASSERT_TRUE(plat::RemoveFile(out + "a.txt"));
  EventLog log;
  log.Attach(zip);
  try {
    zip.Extract();
    ADD_FAILURE() << "no exception";
  } catch (const E_RAISE& e) {
    EXPECT_EQ(e.Code(), ecOpenError);
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnError " + dir / "test.zip 25235"}));
  EXPECT_TRUE(ListFiles(out).empty());
}

// The archive cut after ArchiveFile was assigned: Extract reads by the stale
// detection and says what is missing instead of finishing quietly; entries
// whose records are still there are extracted.
TEST(ArchiveChangesAfterDetection, ShrunkArchiveIsReported) {
  const std::string first = Pattern(5000, 'f'), second = Pattern(5000, 's');
  const TestArchive archive{{Entry("first.bin", first, false), Entry("second.bin", second, true)}};
  const std::string whole = BuildZip(archive);
  const size_t directory = whole.find("PK\x01\x02");
  const size_t secondRecord = whole.find("PK\x01\x02", directory + 4);
  struct Case {
    const char* what;
    size_t keep;  // bytes left of the archive
    size_t reportedAt;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"directory cut away", directory, directory, {}},
      {"emptied", 0, directory, {}},
      {"cut inside the second directory record", secondRecord + 20, secondRecord, {"first.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    TUnZIP zip;
    const std::string out = PrepareExtraction(zip, dir, archive);
    WriteFileBytes(dir / "test.zip", whole.substr(0, c.keep));
    EventLog log;
    log.Attach(zip, {"OnError", "OnEnd"});
    EXPECT_EQ(zip.Extract(), static_cast<int32_t>(c.files.size()));
    // The scan, which finds the cut, runs before any entry is written.
    std::vector<std::string> expected{"OnError " + dir / "test.zip 25108 offset " +
                                      std::to_string(c.reportedAt)};
    for (const std::string& f : c.files) expected.push_back("OnEnd " + out + f + " pass");
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(ListFiles(out), c.files);
    if (!c.files.empty()) {
      EXPECT_EQ(ReadFileBytes(out + "first.bin"), first);
    }
  }
}

}  // namespace
}  // namespace vlq::test
