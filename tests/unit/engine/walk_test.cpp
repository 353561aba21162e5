// One walk, many extractors: Walk hands on the entries Extract would write,
// each report at its place, and components that extract walked entries write
// what a serial Extract writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "engine_support.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

// Hands out the entries of a list, in order, and keeps what it was told.
class ListFeed final : public TEntryFeed {
 public:
  explicit ListFeed(const std::vector<TWalkedEntry>& entries) : entries_(entries) {}
  const TWalkedEntry* Next() override { return next_ < entries_.size() ? &entries_[next_++] : nullptr; }
  void Settled(const TWalkedEntry& entry, bool stops) override {
    settled.push_back(entry.StoredName + (stops ? " stops" : ""));
  }
  std::vector<std::string> settled;

 private:
  const std::vector<TWalkedEntry>& entries_;
  size_t next_ = 0;
};

// The lines of a log with one folder's name replaced, so runs into two folders compare.
std::vector<std::string> Relative(std::vector<std::string> lines, const std::string& folder) {
  for (std::string& line : lines)
    for (size_t at; (at = line.find(folder)) != std::string::npos;)
      line.replace(at, folder.size(), "<out>\\");
  return lines;
}

std::string Replace(std::string bytes, const std::string& from, const std::string& to) {
  bytes.replace(bytes.find(from), from.size(), to);  // the first: local headers come first
  return bytes;
}

// An archive with a folder entry, an entry whose local header names it as
// a later one, a directory record that points into another entry's bytes
// (reported by the walk), and a deflated entry.
TestArchive Mixed() {
  TestArchive archive;
  archive.entries = {
      {.name = "dir/", .data = "", .externalAttr = 0x10},
      {.name = "dir/a.txt", .data = "first"},
      {.name = "z.txt", .data = "named b.txt locally"},
      {.name = "dup.txt", .data = "first", .recordedOffset = 0},
      {.name = "b.txt",
       .data = std::string(5000, 'b'),
       .method = 8,
       .packed = DeflateStoredBlocks(std::string(5000, 'b'))},
  };
  return archive;
}

TEST(WalkTest, WalkedEntriesExtractedElsewhereWriteWhatExtractWrites) {
  ScratchDir folder;
  WriteFileBytes(folder / "test.zip", Replace(BuildZip(Mixed()), "z.txt", "b.txt"));

  const auto point = [&](TUnZIP& zip, EventLog& log, const std::string& out) {
    log.Attach(zip, {"OnBegin", "OnEnd", "OnError"});
    zip.SetArchiveFile(folder / "test.zip");
    zip.SetExtractDir(folder / out);
    zip.FileSpec()->Add("*.*");
  };
  // The serial run.
  TUnZIP serial;
  EventLog serialLog;
  point(serial, serialLog, "serial\\");
  const int32_t serialCount = serial.Extract();

  // One component walks, another extracts what it walked.
  TUnZIP walker;
  EventLog walkLog;
  point(walker, walkLog, "shared\\");
  std::vector<TWalkedEntry> walked;
  std::vector<size_t> reportsBefore;
  EXPECT_EQ(walker.Walk([&](TWalkedEntry&& entry) {
    reportsBefore.push_back(walkLog.lines.size());
    walked.push_back(std::move(entry));
  }),
            3);
  ASSERT_EQ(walked.size(), 4u);  // the folder, then three entries: dup.txt's bytes are a.txt's
  EXPECT_TRUE(walked[0].Folder);
  EXPECT_EQ(walked[0].OutputPath, folder / "shared\\dir\\");
  EXPECT_EQ(walked[2].StoredName, "b.txt");
  EXPECT_EQ(walked[2].Item.Name, "z.txt");
  EXPECT_EQ(walked[2].OutputPath, walked[3].OutputPath);
  EXPECT_EQ(walkLog.Only("OnError"), std::vector<std::string>{"OnError dup.txt 25108"});
  EXPECT_EQ(reportsBefore, (std::vector<size_t>{0, 0, 0, 1}));  // reported between z.txt and b.txt
  EXPECT_TRUE(walkLog.Only("OnBegin").empty());
  EXPECT_FALSE(PathExists(folder / "shared\\dir\\"));  // a walk makes nothing

  TUnZIP extractor;
  EventLog extractLog;
  extractLog.Attach(extractor, {"OnBegin", "OnEnd", "OnError"});
  extractor.AdoptDetection(walker);
  extractor.SetExtractDir(folder / "shared\\");
  ListFeed feed(walked);
  EXPECT_EQ(extractor.ExtractWalked(feed), serialCount);
  EXPECT_EQ(feed.settled.size(), 4u);

  EXPECT_EQ(ListFiles(folder / "serial\\"), ListFiles(folder / "shared\\"));
  for (const std::string& file : ListFiles(folder / "serial\\"))
    EXPECT_EQ(ReadFileBytes(folder / "serial\\" + file), ReadFileBytes(folder / "shared\\" + file)) << file;
  EXPECT_TRUE(PathExists(folder / "shared\\dir\\"));
  // The walk's report, then the entries' events: the serial run's, in its order.
  std::vector<std::string> shared = extractLog.lines;
  shared.insert(shared.begin() + 4, walkLog.lines.begin(), walkLog.lines.end());
  EXPECT_EQ(Relative(serialLog.lines, folder / "serial\\"), Relative(shared, folder / "shared\\"));
}

TEST(WalkTest, TestModeTouchesNothingOnDiskEvenWhenAborted) {
  ScratchDir folder;
  TUnZIP zip;
  const std::string out =
      PrepareExtraction(zip, folder,
                        TestArchive{.entries = {{.name = "keep/", .data = "", .externalAttr = 0x10},
                                                {.name = "keep/mine.txt", .data = std::string(300000, 'x')},
                                                {.name = "bad.txt", .data = "data", .declaredSize = 3}}});
  std::filesystem::create_directories(NativePath(out + "keep"));
  WriteFileBytes(out + "keep\\mine.txt", "somebody else's file");
  zip.SetTestMode(true);
  EventLog log;
  log.Attach(zip, {"OnEnd", "OnError", "OnFileExists"});
  zip.Extract();
  EXPECT_EQ(log.Only("OnEnd"), (std::vector<std::string>{"OnEnd " + out + "keep\\mine.txt pass",
                                                         "OnEnd " + out + "bad.txt fail"}));
  EXPECT_TRUE(log.Only("OnFileExists").empty());
  EXPECT_GE(zip.BytesWritten(), 300000);

  // Stopped while the first entry is being checked: the file of that name stays.
  zip.OnProgress = [&](TObject*, uint8_t byFile, uint8_t) {
    if (byFile > 0) zip.SetAborted(true);
  };
  zip.Extract();
  EXPECT_EQ(ReadFileBytes(out + "keep\\mine.txt"), "somebody else's file");
  EXPECT_EQ(ListFiles(out), std::vector<std::string>{"keep\\mine.txt"});
}

TEST(WalkTest, SharedPasswordsOfferTheOneGivenFirst) {
  ScratchDir folder;
  TUnZIP first, second;
  PrepareExtraction(first, folder,
                    TestArchive{.entries = {{.name = "a.txt", .data = "secret a", .password = "pw"},
                                            {.name = "b.txt", .data = "secret b", .password = "pw"}}});
  second.AdoptDetection(first);
  second.SetExtractDir(first.ExtractDir());
  second.SharePasswordsWith(first);
  int asked = 0;
  const auto answer = [&](TObject*, const std::string&, std::string& password, bool&) {
    ++asked;
    password = "pw";
  };
  first.OnGetPassword = answer;
  second.OnGetPassword = answer;
  std::vector<TWalkedEntry> walked;
  first.Walk([&](TWalkedEntry&& entry) { walked.push_back(std::move(entry)); });
  ASSERT_EQ(walked.size(), 2u);
  const std::vector<TWalkedEntry> one = {walked[0]}, other = {walked[1]};
  ListFeed firstFeed(one), secondFeed(other);
  first.ExtractWalked(firstFeed);
  second.ExtractWalked(secondFeed);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadFileBytes(first.ExtractDir() + "b.txt"), "secret b");
}

// A folder the run made held nothing before: its files are not looked up,
// except one the run wrote there itself, which is asked about like any other.
TEST(WalkTest, AFileTheRunWroteInAFolderItMadeIsStillFound) {
  ScratchDir folder;
  TUnZIP zip;
  const std::string out =
      PrepareExtraction(zip, folder,
                        TestArchive{.entries = {{.name = "new/deep/x.txt", .data = "first"},
                                                {.name = "new/y.txt", .data = "other"},
                                                {.name = "new/deep/x.txt", .data = "second"}}});
  EventLog log;
  log.fileExistsAnswer = omSkip;
  log.Attach(zip, {"OnFileExists"});
  zip.Extract();
  EXPECT_EQ(log.Only("OnFileExists"), std::vector<std::string>{"OnFileExists " + out + "new\\deep\\x.txt"});
  EXPECT_EQ(ReadFileBytes(out + "new\\deep\\x.txt"), "first");

  // The next run made no folder: every file that is there is found.
  log.lines.clear();
  zip.Extract();
  EXPECT_EQ(log.Only("OnFileExists").size(), 3u);
}

TEST(WalkTest, ClaimedSpansMeetAndTouch) {
  TClaimedSpans spans;
  spans.Add(100, 200);
  spans.Add(200, 300);  // touches: kept as one span
  spans.Add(400, 500);
  struct Case {
    int64_t from, to;
    bool meets;
  };
  for (const Case& c :
       {Case{0, 100, false}, Case{0, 101, true}, Case{299, 300, true}, Case{300, 400, false},
        Case{150, 450, true}, Case{499, 600, true}, Case{500, 600, false}, Case{250, 260, true}})
    EXPECT_EQ(spans.Overlaps(c.from, c.to), c.meets) << c.from << ".." << c.to;
}

}  // namespace
}  // namespace vlq::test
