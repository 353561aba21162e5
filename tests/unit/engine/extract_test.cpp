// The extraction component end to end: archives built here or taken from
// other archivers, extracted into a scratch folder, with the events recorded
// as lines and compared in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "engine_support.h"
#include "platform.h"
#ifndef _WIN32
#include "posix/volumes.h"
#endif
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

// Deterministic test data: byte i is seed + (i*7 + i/251) % 26, e.g. i=0 gives the seed, i=1
// seed+7, i=251 seed+16. The i/251 term keeps the 26-byte cycle from repeating unchanged across
// the data.
std::string Bytes(size_t n, char seed = 'a') {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
  return s;
}

// False both for a missing path and for any filesystem error.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(NativePath(path), ec);
}

// dir is declared first so it exists before archivePath and out are built from its path; every
// test gets a fresh scratch folder.
class ExtractTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string archivePath = dir / "test.zip";
  std::string out = dir / "out\\";
};

// The entries hold 100 and 300 bytes, 400 in all, so the archive percentage after the first entry
// is 100/400 = 25 and reaches 100 only after the second.
TEST_F(ExtractTest, TwoEntriesRaiseEveryEventInOrder) {
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{{"a.txt", Bytes(100)}, {"sub/b.txt", Bytes(300, 'k')}}});
  EventLog log;
  // "all" leaves out OnElapsedTime, so it is named as well.
  log.Attach(zip, {"all", "OnElapsedTime"});

  EXPECT_EQ(zip.Extract(), 2);

  const std::vector<std::string> expected = {
      "OnActivate",
      "OnProgress 0 0",
      "OnBegin " + out + "a.txt 1",
      "OnRenameCompressedFile " + out + "a.txt",
      "OnProgress 100 25",  // 100 of 400 bytes
      "OnEnd " + out + "a.txt pass",
      "OnProgress 0 25",
      "OnBegin " + out + "sub\\b.txt 2",
      "OnRenameCompressedFile " + out + "sub\\b.txt",
      "OnProgress 100 100",
      "OnEnd " + out + "sub\\b.txt pass",
      "OnElapsedTime",
      "OnDeactivate",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_EQ(ReadFileBytes(out + "a.txt"), Bytes(100));
  EXPECT_EQ(ReadFileBytes(out + "sub\\b.txt"), Bytes(300, 'k'));
  // Extraction must leave the archive name and the entry count as they were set.
  EXPECT_EQ(zip.ArchiveFile(), archivePath);
  EXPECT_EQ(zip.Count(), 2);
}

// With no patterns nothing is selected: only activation and deactivation are raised, and the
// output folder is never created.
TEST_F(ExtractTest, EmptyFileSpecSelectsNothing) {
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{{"a.txt", "data"}}});
  zip.FileSpec()->Clear();
  EventLog log;
  log.Attach(zip);

  EXPECT_EQ(zip.Extract(), 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnActivate", "OnDeactivate"}));
  EXPECT_FALSE(PathExists(out));
}

TEST_F(ExtractTest, RenameDecidesThePath) {
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{{"a.txt", "alpha"}}});
  EventLog log;
  log.Attach(zip, {"OnBegin", "OnRenameCompressedFile", "OnEnd"});
  // Set after Attach; the handler reads renameTo at call time, so the order does not matter.
  log.renameTo = out + "renamed.txt";

  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(ReadFileBytes(out + "renamed.txt"), "alpha");
  EXPECT_FALSE(PathExists(out + "a.txt"));
  // OnEnd reports the renamed path, not the one computed from the stored name.
  EXPECT_EQ(log.Only("OnEnd"), (std::vector<std::string>{"OnEnd " + out + "renamed.txt pass"}));
}

// Declining in OnBegin only spares the rename: the entry is written all the
// same, under the computed path (replacing a file there), and counted.
TEST_F(ExtractTest, DecliningInOnBeginKeepsThePathAndWritesTheEntry) {
  TUnZIP zip;
  PrepareExtraction(zip, dir,
                    {{{"a.txt", Bytes(100)}, {"b.txt", Bytes(200, 'k')}, {"c.txt", Bytes(100, 'q')}}});
  zip.SetConfirmOverwrites(false);  // b.txt is replaced unasked
  plat::CreateDir(out.substr(0, out.size() - 1));
  WriteFileBytes(out + "b.txt", "old");
  EventLog log;
  log.Attach(zip, {"OnProgress", "OnBegin", "OnRenameCompressedFile", "OnEnd"});
  // Keeps the recorder's handler so the wrapper below both logs the call and then decides.
  const TOnBegin record = zip.OnBegin;
  zip.OnBegin = [&](TObject* sender, const std::string& fn, int32_t count, bool& extract) {
    record(sender, fn, count, extract);
    // Only b.txt is declined; the expected lines show it gets no OnRenameCompressedFile call yet
    // still gets OnEnd.
    extract = fn != out + "b.txt";
  };
  // Replaces the recorder's rename handler with one that appends a suffix, so a renamed path shows
  // up in OnEnd and on disk.
  zip.OnRenameCompressedFile = [&](TObject*, std::string& filename) {
    log.lines.push_back("OnRenameCompressedFile " + filename);
    filename += ".renamed";
  };

  EXPECT_EQ(zip.Extract(), 3);
  // Sizes are 100, 200 and 100 of 400 bytes, so the archive percentage goes to 25, then 75, then
  // 100.
  const std::vector<std::string> expected = {
      "OnProgress 0 0",
      "OnBegin " + out + "a.txt 1",
      "OnRenameCompressedFile " + out + "a.txt",
      "OnProgress 100 25",
      "OnEnd " + out + "a.txt.renamed pass",
      "OnProgress 0 25",
      "OnBegin " + out + "b.txt 2",
      "OnProgress 100 75",
      "OnEnd " + out + "b.txt pass",
      "OnProgress 0 75",
      "OnBegin " + out + "c.txt 3",
      "OnRenameCompressedFile " + out + "c.txt",
      "OnProgress 100 100",
      "OnEnd " + out + "c.txt.renamed pass",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_EQ(ReadFileBytes(out + "a.txt.renamed"), Bytes(100));
  EXPECT_EQ(ReadFileBytes(out + "b.txt"), Bytes(200, 'k'));
  EXPECT_EQ(ReadFileBytes(out + "c.txt.renamed"), Bytes(100, 'q'));
  EXPECT_EQ(zip.Count(), 3);
}

// Each case must fail before OnActivate: the only event is OnError, Extract raises E_RAISE with
// the listed message, and the archive name reads back as it was set.
TEST_F(ExtractTest, RefusesBeforeActivatingAndRestoresTheName) {
  struct Case {
    const char* what;
    std::string contents;  // written to the archive path; empty name when null
    bool useName;
    int32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"no archive name", "", false, vlq::ecFileNotFound, "File not found"},
      {"not an archive", "abcdefghijklmnopqrst", true, vlq::ecUnsupportedArcType,
       "Invalid or unsupported archive type for this operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUnZIP zip;
    if (c.useName) {
      WriteFileBytes(archivePath, c.contents);
      zip.SetArchiveFile(archivePath);
    }
    // Set to a non-automatic value so the test can expect it to read cptAuto after the failed
    // Extract.
    zip.SetCpuType(vlq::cpt80486);
    EventLog log;
    log.Attach(zip);
    try {
      zip.Extract();
      ADD_FAILURE() << "Extract returned";
    } catch (const vlq::E_RAISE& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // With no archive name the error line has an empty file name, hence the double space.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"OnError " + std::string(c.useName ? archivePath : "") +
                                                   " " + std::to_string(c.code)}));
    EXPECT_EQ(zip.ArchiveFile(), c.useName ? archivePath : "");
    EXPECT_EQ(zip.CpuType(), vlq::cptAuto);
  }
}

TEST_F(ExtractTest, ArchiveOfTwoGigabytesAndMoreIsRead) {
  WriteFileBytes(archivePath, BuildZip({{{"a.txt", "data"}}}));
  std::error_code ec;
  // Pads the archive with zero bytes to 0x80000010 (2 GiB plus 16 bytes), which needs sparse-file
  // support; the test skips where resizing fails.
  std::filesystem::resize_file(NativePath(archivePath), 0x80000010ull, ec);
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  TUnZIP zip;
  zip.SetArchiveFile(archivePath);
  // The size must come back as the full 64-bit value, 2147483664, not wrapped at 32 bits.
  EXPECT_EQ(zip.ArchiveSize(), 0x80000010ll);
  zip.SetExtractDir(out);
  zip.FileSpec()->Add("*.*");
  EventLog log;
  log.Attach(zip, {"OnError", "OnEnd"});
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnEnd " + out + "a.txt pass"}));
  EXPECT_EQ(ReadFileBytes(out + "a.txt"), "data");
}

TEST_F(ExtractTest, StoredEntryDeclaringMoreThanItsDataFailsAlone) {
  std::string bytes = BuildZip({{{"big.bin", "x"}, {"after.txt", "after"}}});
  // 30 + 7 + 1 for big.bin's header, name and one byte, then 30 + 9 + 5 for after.txt, so the
  // central directory starts at byte 82.
  const size_t central = 30 + 7 + 1 + 30 + 9 + 5;  // two local headers with names and data
  ASSERT_EQ(bytes.substr(central, 4), "PK\x01\x02");
  // In a central record the uncompressed size sits at offset 24, little-endian, so byte 27 is its
  // most significant byte.
  bytes[central + 24 + 3] = '\x80';  // uncompressed size of big.bin: 0x80000001, with the CRC of "x"
  TUnZIP zip;
  PrepareExtractionOfBytes(zip, dir, bytes);
  EventLog log;
  log.Attach(zip, {"OnError", "OnEnd"});
  // Both entries are counted, though big.bin fails its CRC check.
  EXPECT_EQ(zip.Extract(), 2);
  // The copy stops at the entry's one byte of data instead of reading on
  // into the next records, and the short file is not passed off as good.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"OnEnd " + out + "big.bin fail", "OnEnd " + out + "after.txt pass"}));
  // Only the one stored byte reaches the file.
  EXPECT_EQ(ReadFileBytes(out + "big.bin"), "x");
}

TEST_F(ExtractTest, Zip64RecordsGiveSizesAndOffsets) {
  const std::string packed = Bytes(40000, 'k');
  // The deflated entry uses stored blocks (method 8); the folder entry has the directory attribute
  // and is not counted among the two extracted entries.
  TestArchive archive{{{"a.txt", Bytes(100)},
                       {"sub/b.bin", packed, 8, DeflateStoredBlocks(packed)},
                       {"dir/", "", 0, "", 0, vlq::kAttrDirectory}}};
  archive.zip64 = true;
  for (const bool localWalk : {false, true}) {
    // The central directory is found through the Zip64 end record; in a local
    // walk (the end record hidden by a long comment) the local extra fields
    // give the sizes that lead to the next header.
    SCOPED_TRACE(localWalk ? "local headers" : "central directory");
    ScratchDir scratch;
    TestArchive variant = archive;
    if (localWalk) variant.comment = std::string(2001, 'c');
    TUnZIP zip;
    // 2000 bytes is the smallest window the setter accepts (see SetZipCmntBufSize below), so a
    // 2001-byte comment places the end record outside it.
    zip.SetZipCmntBufSize(2000);
    const std::string target = PrepareExtraction(zip, scratch, variant);
    // The detection result tells which path was taken: the central-directory chain or the
    // local-header walk.
    EXPECT_EQ(zip.HeadFlag(), localWalk ? vlq::hfLocalHeader : vlq::hfFullChain);
    EventLog log;
    log.Attach(zip, {"OnError", "OnEnd"});
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"OnEnd " + target + "a.txt pass",
                                                   "OnEnd " + target + "sub\\b.bin pass"}));
    EXPECT_EQ(ReadFileBytes(target + "sub\\b.bin"), packed);
    // The folder entry produces a folder, though it raises no OnEnd.
    EXPECT_TRUE(IsFolder(target + "dir"));
  }
}

TEST_F(ExtractTest, Zip64MarkerWithoutItsValueIsReportedByName) {
  TestArchive archive{{{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}};
  archive.zip64 = true;
  std::string bytes = BuildZip(archive);
  // Finds the second central record by searching again after the first signature.
  const size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
  // The fixed part of a central record is 46 bytes, so the name starts at offset 46 and the extra
  // field right after it.
  ASSERT_EQ(bytes.substr(second + 46, 5), "b.txt");
  // Zip64's block ID is 0x0001 in little-endian order, so changing its first byte gives ID 0x0009,
  // and b.txt loses its Zip64 values.
  bytes[second + 46 + 5] = '\x09';  // the Zip64 block becomes a block of another kind
  TUnZIP zip;
  PrepareExtractionOfBytes(zip, dir, bytes);
  EventLog log;
  log.Attach(zip, {"OnError", "OnEnd"});
  EXPECT_EQ(zip.Extract(), 2);
  // The error names the stored name, without the output folder; the entries around it still
  // extract and pass.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnError b.txt 25108", "OnEnd " + out + "a.txt pass",
                                                 "OnEnd " + out + "c.txt pass"}));
}

TEST_F(ExtractTest, StoredCopyMovesWholeBlocks) {
  struct Case {
    size_t size;
    std::vector<std::string> progress;
  };
  // Stored data is copied in 32768-byte blocks, with one progress report at the start and one per
  // block: an empty entry reports only the start, 32768 bytes one block, 32769 two blocks.
  const Case cases[] = {
      {0, {"OnProgress 0 0"}},
      {32768, {"OnProgress 0 0", "OnProgress 100 100"}},
      {32769,
       {"OnProgress 0 0", "OnProgress 100 100", "OnProgress 100 100"}},  // 32768 of 32769 rounds to 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TUnZIP zip;
    PrepareExtraction(zip, dir, {{{"s.bin", Bytes(c.size)}}});
    // Cases share the output folder; without this, the file left by an earlier case would need an
    // OnFileExists answer.
    zip.SetConfirmOverwrites(false);
    EventLog log;
    log.Attach(zip);
    EXPECT_EQ(zip.Extract(), 1);
    EXPECT_EQ(log.Only("OnProgress"), c.progress);
    EXPECT_EQ(log.Only("OnEnd"), (std::vector<std::string>{"OnEnd " + out + "s.bin pass"}));
    EXPECT_EQ(ReadFileBytes(out + "s.bin"), Bytes(c.size));
  }
}

TEST_F(ExtractTest, TruncatedArchiveWritesWhatIsThereAndFailsTheCrc) {
  const std::string whole = BuildZip({{{"big.bin", Bytes(5000)}}});
  // 30 + 7 + 2000 = 2037 bytes: the archive ends inside big.bin's data, with no central directory
  // after it.
  const size_t cut = 30 + 7 + 2000;  // local header, name, 2000 data bytes; no central directory
  TUnZIP zip;
  PrepareExtractionOfBytes(zip, dir, whole.substr(0, cut));
  EventLog log;
  log.Attach(zip);

  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(log.Only("OnEnd"), (std::vector<std::string>{"OnEnd " + out + "big.bin fail"}));
  // The bytes that are present are written, 2000 of the 5000, and the CRC check then fails.
  EXPECT_EQ(ReadFileBytes(out + "big.bin"), Bytes(5000).substr(0, 2000));
}

TEST_F(ExtractTest, FolderEntriesMakeTheirFoldersWithoutEvents) {
  // The DOS folder bit, or a name ending in a separator whatever the
  // attributes (JAR and ODF write 0, Finder and Unix zip a Unix mode).
  const TestArchive archive{{{"dosbit/", "", 0, "", 0, 0x10},
                             {"jar/", "", 0, "", 0, 0},
                             {"finder/sub/", "", 0, "", 0, 0x41ED0000},
                             {"back\\", "", 0, "", 0, 0x20},
                             {"dir/", "", 0, "", 0, 0x10},
                             {"dir/a.txt", "in dir"},
                             {"../up/", "", 0, "", 0, 0},
                             {"/abs/", "", 0, "", 0, 0},
                             {"label", "", 0, "", 0, 0x08}}};
  for (const bool localWalk : {false, true}) {
    SCOPED_TRACE(localWalk ? "local headers" : "central directory");
    ScratchDir scratch;
    TestArchive variant = archive;
    if (localWalk) variant.comment = std::string(2001, 'c');  // hides the end record
    TUnZIP zip;
    zip.SetZipCmntBufSize(2000);
    const std::string target = PrepareExtraction(zip, scratch, variant);
    // The expected detection value differs between the local walk and this central-directory case.
    ASSERT_EQ(zip.HeadFlag(), localWalk ? vlq::hfLocalHeader : 0x19);
    EventLog log;
    log.Attach(zip, {"OnBegin", "OnError", "OnEnd"});
    // The volume label is a file in a local walk, which has no attributes.
    EXPECT_EQ(zip.Extract(), localWalk ? 2 : 1);
    // Folder entries raise no OnBegin, so the first event is the one file's.
    EXPECT_EQ(log.lines.front(), "OnBegin " + target + "dir\\a.txt 1");
    EXPECT_EQ(log.Only("OnError"), std::vector<std::string>{});
    for (const char* folder : {"dosbit", "jar", "finder\\sub", "back", "dir", "up", "abs"})
      EXPECT_TRUE(IsFolder(target + folder)) << folder;
    // "../up/" is made below the extraction folder, not next to it.
    EXPECT_FALSE(PathExists(scratch / "up"));
    EXPECT_EQ(ReadFileBytes(target + "dir\\a.txt"), "in dir");
  }
  {
    SCOPED_TRACE("UseStoredDirs off");
    TUnZIP zip;
    PrepareExtraction(zip, dir, archive);
    // With stored folders ignored the file lands at the top of the output folder and no folder
    // entry creates anything.
    zip.SetUseStoredDirs(false);
    EXPECT_EQ(zip.Extract(), 1);
    EXPECT_EQ(ListFiles(out), (std::vector<std::string>{"a.txt"}));
    EXPECT_FALSE(PathExists(out + "dosbit"));
    EXPECT_FALSE(PathExists(out + "jar"));
  }
  {
    SCOPED_TRACE("a pattern selects folders as it selects files");
    TUnZIP zip;
    PrepareExtraction(zip, dir, archive);
    zip.FileSpec()->Clear();
    // "dir\*" selects both dir/ and dir/a.txt; the folder is made, but only the file is counted.
    zip.FileSpec()->Add("dir\\*");
    EXPECT_EQ(zip.Extract(), 1);
    EXPECT_TRUE(IsFolder(out + "dir"));
    EXPECT_FALSE(PathExists(out + "jar"));
  }
}

TEST_F(ExtractTest, UnusableLocalHeaderOffsetIsReportedAndTheRunGoesOn) {
  // The first entry's offset also decides detection's check of the chain;
  // the directory must still be walked from where the end record says.
  struct Case {
    const char* what;
    size_t entry;
    int64_t offset;
    std::string error;
  };
  const Case cases[] = {
      {"first past the end", 0, 1000000, "OnError a.txt 25108"},
      {"second past the end", 1, 1000000, "OnError b.txt 25108"},
      {"first beyond 2 GiB", 0, 0x90000000ll, "OnError a.txt 25108"},
      {"first inside a header", 0, 1, "OnError  25248"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestArchive archive{{{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}};
    // Only the chosen entry's central record gets the changed offset; its local header stays where
    // it was written.
    archive.entries[c.entry].recordedOffset = c.offset;
    TUnZIP zip;
    PrepareExtraction(zip, dir, archive);
    // All cases extract into the same folder; with confirmation on and no OnFileExists handler,
    // files left by an earlier case would be skipped.
    zip.SetConfirmOverwrites(false);
    EventLog log;
    log.Attach(zip, {"OnError", "OnEnd"});
    EXPECT_EQ(zip.Extract(), 2);
    std::vector<std::string> expected;
    for (size_t i = 0; i < 3; ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".txt";
      // The bad entry's OnEnd is replaced by its error line; the two other entries still extract.
      expected.push_back(i == c.entry ? c.error : "OnEnd " + out + name + " pass");
    }
    EXPECT_EQ(log.lines, expected);
  }
}

TEST_F(ExtractTest, DeclaredSizeCapsWhatAnEntryWrites) {
  // 100 000 bytes that declare 256, with the CRC of all of them: without the
  // cap the whole file is written and passes its CRC check.
  const std::string data = Bytes(100000);
  TestEntry bomb{"bomb.bin", data, 8, DeflateStoredBlocks(data)};
  bomb.declaredSize = 256;
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{bomb, {"after.txt", "after"}}});
  EventLog log;
  log.Attach(zip, {"OnError", "OnEnd"});
  EXPECT_EQ(zip.Extract(), 2);
  // The cap is reported as an error and the entry then fails its CRC check, while the next entry
  // is unaffected.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"OnError " + out + "bomb.bin 25109", "OnEnd " + out + "bomb.bin fail",
                                      "OnEnd " + out + "after.txt pass"}));
  // Exactly the declared 256 bytes are written.
  EXPECT_EQ(ReadFileBytes(out + "bomb.bin"), data.substr(0, 256));
}

TEST_F(ExtractTest, OverlappingEntriesAreReportedNotExtractedTwice) {
  const TestEntry inner{"inner.txt", "hidden"};
  const TestEntry outer{"outer.bin", LocalRecord(inner)};
  TestEntry innerAt0 = inner;  // the copy of inner's header at the start of outer's data
  // outer's local header is 30 bytes plus its 9-byte name, so its data, a full local record of
  // inner, starts at 39.
  innerAt0.recordedOffset = 30 + 9;
  TestEntry innerAfter = inner;  // the same, when inner's own record comes first
  // inner's own record comes first here, so the copy inside outer's data starts after that record
  // and outer's 39-byte header and name.
  innerAfter.recordedOffset = static_cast<int64_t>(LocalRecord(inner).size()) + 30 + 9;
  TestEntry twin{"twin.txt", "one"};
  // Points twin's central record at one.txt's local header at offset 0.
  twin.recordedOffset = 0;
  struct Case {
    const char* what;
    TestArchive archive;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"two records, one header",
       {{{"one.txt", "one"}, twin}},
       {"OnEnd " + out + "one.txt pass", "OnError twin.txt 25108"}},
      {"a header inside the data before it",
       {{outer, innerAt0}},
       {"OnEnd " + out + "outer.bin pass", "OnError inner.txt 25108"}},
      {"data around a header read before it",
       {{innerAfter, outer}},
       {"OnEnd " + out + "inner.txt pass", "OnError outer.bin 25108"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    TUnZIP zip;
    const std::string target = PrepareExtraction(zip, scratch, c.archive);
    EventLog log;
    log.Attach(zip, {"OnError", "OnEnd"});
    zip.Extract();
    std::vector<std::string> expected = c.expected;
    for (std::string& line : expected)
      if (line.rfind("OnEnd ", 0) == 0) line.replace(6, out.size(), target);
    EXPECT_EQ(log.lines, expected);
    // Whichever entry claims the shared bytes second, only one file is ever written.
    EXPECT_EQ(ListFiles(scratch / "out").size(), 1u);
  }
}

TEST_F(ExtractTest, WalkEndingAtAnythingButARecordOrTheEndIsReported) {
  const TestArchive three{{{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}};
  const std::string whole = BuildZip(three);
  // Offset of the third local header: the sum of the first two local records.
  const size_t third = LocalRecord(three.entries[0]).size() + LocalRecord(three.entries[1]).size();
  const size_t directory = whole.find("PK\x01\x02");
  // Offset of the third central record, found by skipping past the first two signatures.
  const size_t thirdCentral = whole.find("PK\x01\x02", whole.find("PK\x01\x02", directory + 4) + 4);
  std::string brokenDirectory = whole;
  brokenDirectory.replace(thirdCentral, 4, "XXXX");
  struct Case {
    const char* what;
    std::string bytes;
    size_t badOffset;  // 0: the walk ends cleanly
    int32_t count;
  };
  const Case cases[] = {
      {"cut inside the third local header", whole.substr(0, third + 10), third, 2},
      {"garbage after the second entry", whole.substr(0, third) + std::string(40, 'g'), third, 2},
      {"directory record overwritten", brokenDirectory, thirdCentral, 2},
      {"cut exactly after the second entry", whole.substr(0, third), 0, 2},
      {"whole archive", whole, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUnZIP zip;
    PrepareExtractionOfBytes(zip, dir, c.bytes);
    zip.SetConfirmOverwrites(false);
    EventLog log;
    log.Attach(zip, {"OnError"});
    EXPECT_EQ(zip.Extract(), c.count);
    // A bad ending is reported once, against the archive path, with the offset where the walk
    // stopped; a clean ending reports nothing.
    const std::vector<std::string> expected =
        c.badOffset ? std::vector<std::string>{"OnError " + archivePath + " 25108 offset " +
                                               std::to_string(c.badOffset)}
                    : std::vector<std::string>{};
    EXPECT_EQ(log.lines, expected);
  }
}

TEST_F(ExtractTest, LongStoredNameKeepsTheWalkInStep) {
  const std::string longName =
      std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(98, 'f');
  // 100 + 1 + 100 + 1 + 98 characters.
  ASSERT_EQ(longName.size(), 300u);
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{{longName, "deep"}, {"next.txt", "after"}}});
  EventLog log;
  log.Attach(zip, {"OnBegin"});
  EXPECT_EQ(zip.Extract(), 2);
  // Whether a path this long can be created depends on the system (Windows
  // stops at 260 characters); the name itself must arrive whole.
  const std::string longPath =
      out + std::string(100, 'd') + "\\" + std::string(100, 'e') + "\\" + std::string(98, 'f');
  // Stored '/' separators arrive as '\', and the following entry is still found, so the walk read
  // the whole 300-byte name.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"OnBegin " + longPath + " 1", "OnBegin " + out + "next.txt 2"}));
  EXPECT_EQ(ReadFileBytes(out + "next.txt"), "after");
}

TEST_F(ExtractTest, DataDescriptorEntriesExtractOnlyFromTheCentralDirectory) {
  const TestArchive archive{
      {{"dd.txt", "described later", 0, "", 0, 0x20, kSampleDosDateTime, true}, {"after.txt", "after"}}};
  {
    SCOPED_TRACE("central directory");
    TUnZIP zip;
    PrepareExtraction(zip, dir, archive);
    EventLog log;
    log.Attach(zip, {"OnEnd"});
    EXPECT_EQ(zip.Extract(), 2);
    // From the central directory the descriptor entry gets its real sizes and both entries pass.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"OnEnd " + out + "dd.txt pass", "OnEnd " + out + "after.txt pass"}));
  }
  {
    // A comment one byte longer than the window hides the end record, so the
    // local headers are walked; the descriptor entry's zero sizes end the walk.
    SCOPED_TRACE("local headers");
    TestArchive hidden = archive;
    hidden.comment = std::string(2001, 'c');
    ScratchDir other;
    TUnZIP zip;
    zip.SetZipCmntBufSize(2000);
    PrepareExtraction(zip, other, hidden);
    EXPECT_EQ(zip.HeadFlag(), vlq::hfLocalHeader);
    EventLog log;
    log.Attach(zip, {"OnEnd", "OnCorruptZipHeader"});
    EXPECT_EQ(zip.Extract(), 1);
    // The walk stops at the descriptor entry, so after.txt is never reached and one entry is
    // counted.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"OnCorruptZipHeader 16",
                                                   "OnEnd " + other.Path() + "out\\dd.txt pass"}));
    // Zero sizes in the local header mean an empty file.
    EXPECT_EQ(ReadFileBytes(other / "out\\dd.txt"), "");
  }
}

TEST_F(ExtractTest, CorruptHeaderHandlerCanCancelTheRun) {
  TestArchive archive{{{"a.txt", "alpha"}}};
  // Zero bytes put in front without fixing the offsets: the end record is
  // found, but its directory offset leads nowhere (HeadFlag 1 + 16).
  archive.prefix = std::string(64, '\0');
  archive.offsetsCountPrefix = false;
  TUnZIP zip;
  PrepareExtraction(zip, dir, archive);
  EventLog log;
  log.corruptHeaderCancel = true;
  log.Attach(zip);
  // Cancelling in OnCorruptZipHeader ends the run before anything is written: nothing is counted
  // and no output folder is made.
  EXPECT_EQ(zip.Extract(), 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnActivate", "OnCorruptZipHeader 17", "OnDeactivate"}));
  EXPECT_FALSE(PathExists(out));

  log.lines.clear();
  log.corruptHeaderCancel = false;
  // The same component and log run again; with cancelling turned off the entry extracts.
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(ReadFileBytes(out + "a.txt"), "alpha");
}

TEST_F(ExtractTest, OverwrittenLocalHeaderSkipsOnlyThatEntry) {
  TestArchive archive{{{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}};
  archive.entries[1].breakLocalSignature = true;
  TUnZIP zip;
  PrepareExtraction(zip, dir, archive);
  EventLog log;
  log.Attach(zip, {"OnBegin", "OnError", "OnEnd"});
  EXPECT_EQ(zip.Extract(), 2);
  // The broken entry's error has an empty file name, and OnBegin's number counts extracted
  // entries, so c.txt is 2.
  const std::vector<std::string> expected = {
      "OnBegin " + out + "a.txt 1", "OnEnd " + out + "a.txt pass", "OnError  25248",
      "OnBegin " + out + "c.txt 2", "OnEnd " + out + "c.txt pass",
  };
  EXPECT_EQ(log.lines, expected);
}

TEST_F(ExtractTest, ExactPatternMatchesTheWholeStoredPathAndStopsTheScan) {
  TUnZIP zip;
  PrepareExtraction(zip, dir,
                    {{{"docs/readme.txt", "nested"}, {"readme.txt", "top"}, {"Readme.txt", "later"}}});
  zip.FileSpec()->Clear();
  zip.FileSpec()->Add("readme.txt");
  EventLog log;
  log.Attach(zip, {"OnBegin"});
  // The exact pattern skips docs/readme.txt, and the later Readme.txt is not extracted either.
  EXPECT_EQ(zip.Extract(), 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnBegin " + out + "readme.txt 1"}));
  EXPECT_EQ(ReadFileBytes(out + "readme.txt"), "top");
  EXPECT_FALSE(PathExists(out + "docs"));
}

TEST_F(ExtractTest, OverwriteDecisionTable) {
  struct Case {
    const char* what;
    bool confirm;
    vlq::TOverwriteMode initial;
    bool handler;
    vlq::TOverwriteMode answer;
    bool replaced;
    vlq::TOverwriteMode after;
  };
  // Without confirmation the initial mode decides and no handler is called; with confirmation the
  // handler's answer decides and becomes the new OverwriteMode; with confirmation and no handler
  // the file is skipped and the mode turns into omSkip.
  const Case cases[] = {
      {"no confirmation, overwrite", false, vlq::omOverwrite, true, vlq::omSkip, true, vlq::omOverwrite},
      {"no confirmation, skip", false, vlq::omSkip, true, vlq::omOverwrite, false, vlq::omSkip},
      {"handler says overwrite", true, vlq::omSkip, true, vlq::omOverwrite, true, vlq::omOverwrite},
      {"handler says skip", true, vlq::omOverwrite, true, vlq::omSkip, false, vlq::omSkip},
      {"no handler", true, vlq::omOverwrite, false, vlq::omOverwrite, false, vlq::omSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    TUnZIP zip;
    const std::string target = PrepareExtraction(zip, scratch, {{{"a.txt", "new"}}}) + "a.txt";
    // The folder is made first so the old file can be written where the entry will go.
    plat::CreateDir(scratch / "out");
    WriteFileBytes(target, "old");
    zip.SetConfirmOverwrites(c.confirm);
    zip.SetOverwriteMode(c.initial);
    EventLog log;
    log.fileExistsAnswer = c.answer;
    log.Attach(zip, c.handler ? std::vector<std::string>{"OnProgress", "OnFileExists", "OnBegin", "OnEnd"}
                              : std::vector<std::string>{"OnProgress", "OnBegin", "OnEnd"});

    // A skipped entry is not counted.
    EXPECT_EQ(zip.Extract(), c.replaced ? 1 : 0);
    EXPECT_EQ(ReadFileBytes(target), c.replaced ? "new" : "old");
    EXPECT_EQ(zip.OverwriteMode(), c.after);
    EXPECT_EQ(log.Only("OnFileExists").size(), c.confirm && c.handler ? 1u : 0u);
    if (!c.replaced) {
      // A skipped entry: progress at its start and once more for the bytes passed over; no OnBegin or OnEnd.
      EXPECT_EQ(log.Only("OnProgress"), (std::vector<std::string>{"OnProgress 0 0", "OnProgress 0 100"}));
      EXPECT_TRUE(log.Only("OnBegin").empty());
      EXPECT_TRUE(log.Only("OnEnd").empty());
    }
  }
}

TEST_F(ExtractTest, ReadOnlyOutputIsReplacedAndGetsTheStoredAttributes) {
  struct Case {
    uint32_t stored;
    bool readOnlyAfter;
  };
  // Stored attribute 0x01 is read-only and should remain set; 0x80 should leave the replaced file
  // writable.
  for (const Case& c : {Case{0x01, true}, Case{0x80, false}}) {
    SCOPED_TRACE(c.stored);
    ScratchDir scratch;
    TUnZIP zip;
    const std::string target =
        PrepareExtraction(zip, scratch, {{{"a.txt", "new", 0, "", 0, c.stored}}}) + "a.txt";
    plat::CreateDir(scratch / "out");
    WriteFileBytes(target, "old");
    ASSERT_TRUE(plat::FileSetAttr(target, plat::faReadOnly));
    zip.SetConfirmOverwrites(false);

    EXPECT_EQ(zip.Extract(), 1);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ((plat::FileGetAttr(target) & plat::faReadOnly) != 0, c.readOnlyAfter);
    // Clears read-only on the output before the scratch folder is removed.
    plat::FileSetAttr(target, plat::faArchive);
  }
}

TEST_F(ExtractTest, DatesComeFromTheEntryOrTheNewestEntry) {
  // A DOS date in the high half and a DOS time in the low half: 3 February 2001, 04:05:06, with
  // seconds kept in units of two (3 means 6).
  const uint32_t older = (((2001u - 1980u) << 9 | 2u << 5 | 3u) << 16) | (4u << 11 | 5u << 5 | 3u);
  const TestArchive archive{
      {{"old.txt", "o", 0, "", 0, 0x20, older}, {"new.txt", "n", 0, "", 0, 0x20, kSampleDosDateTime}}};
  struct Case {
    vlq::TDateAttribute mode;
    uint32_t oldFileDate;
  };
  // daFileDate gives each file its own date; daMaxFileDate gives each file the newest entry's
  // date, so old.txt takes new.txt's.
  for (const Case& c : {Case{vlq::daFileDate, older}, Case{vlq::daMaxFileDate, kSampleDosDateTime}}) {
    SCOPED_TRACE(c.mode);
    ScratchDir scratch;
    TUnZIP zip;
    PrepareExtraction(zip, scratch, archive);
    zip.SetDateAttribute(c.mode);
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_EQ(plat::FileGetDate(scratch / "out\\old.txt"), c.oldFileDate);
    EXPECT_EQ(plat::FileGetDate(scratch / "out\\new.txt"), kSampleDosDateTime);
  }
}

TEST_F(ExtractTest, UnsupportedMethodLeavesAnEmptyFileAndFailsTheCrc) {
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{{"m9.bin", "payload", 9, "packed-bytes"}}});
  EventLog log;
  log.Attach(zip, {"OnError"});
  EXPECT_EQ(zip.Extract(), 1);
  // Method 9 yields two errors: one for the output path and one for the stored name.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"OnError " + out + "m9.bin 25326", "OnError m9.bin 25151"}));
  EXPECT_TRUE(PathExists(out + "m9.bin"));
  // An empty output file is left behind and counted.
  EXPECT_EQ(ReadFileBytes(out + "m9.bin"), "");
}

TEST_F(ExtractTest, EncryptedEntryWithoutPasswordOrHandlerIsSkipped) {
  TUnZIP zip;
  // Twelve header bytes and nothing else: the stored data of an encrypted empty entry.
  PrepareExtraction(zip, dir,
                    {{{"secret.bin", std::string(12, '\x5A'), 0, "", 0x0001}, {"plain.txt", "plain"}}});
  EventLog log;
  log.Attach(zip, {"OnBegin", "OnError", "OnEnd"});
  EXPECT_EQ(zip.Extract(), 2);
  const std::vector<std::string> expected = {
      "OnBegin " + out + "secret.bin 1",  "OnError " + out + "secret.bin 25270 OnGetPassword",
      "OnEnd " + out + "secret.bin fail", "OnBegin " + out + "plain.txt 2",
      "OnEnd " + out + "plain.txt pass",
  };
  EXPECT_EQ(log.lines, expected);
  EXPECT_FALSE(PathExists(out + "secret.bin"));
}

TEST_F(ExtractTest, AbortDuringACopyStopsTheRunRemovesTheCutFileAndTurnsReportsIntoUserAborted) {
  TUnZIP zip;
  PrepareExtraction(zip, dir, {{{"first.bin", Bytes(40000)}, {"second.bin", "never"}}});
  EventLog log;
  log.Attach(zip, {"OnBegin", "OnError"});
  // Replaces the recorder's progress handler. The entry's first report is 0, and the one after the
  // first 32768-byte block of 40000 is 82, which sets the abort.
  zip.OnProgress = [&](vlq::TObject* sender, uint8_t byFile, uint8_t) {
    if (byFile > 0) static_cast<TUnZIP*>(sender)->SetAborted(true);
  };
  EXPECT_EQ(zip.Extract(), 1);
  // After the abort, second.bin is never begun and the error carries the stored name.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"OnBegin " + out + "first.bin 1", "OnError first.bin 25400"}));
  EXPECT_FALSE(PathExists(out + "first.bin"));
  EXPECT_TRUE(zip.Aborted());
}

TEST_F(ExtractTest, StoredNamesCannotLeaveTheExtractionFolder) {
  const std::string deep = dir / "deep\\out\\";
  // Each name tries to leave the folder through "..", a drive prefix or a leading separator.
  WriteFileBytes(archivePath, BuildZip({{{"../evil1.txt", "1"},
                                         {"..\\evil2.txt", "2"},
                                         {"a/../../evil3.txt", "3"},
                                         {"C:..\\evil4.txt", "4"},
                                         {"/abs/evil5.txt", "5"},
                                         {"./ok.txt", "6"}}}));
  TUnZIP zip;
  zip.SetArchiveFile(archivePath);
  zip.SetExtractDir(deep);
  zip.FileSpec()->Add("*.*");
  EXPECT_EQ(zip.Extract(), 6);
  // The ".." parts are dropped rather than resolved, so every file stays under deep\out\; test.zip
  // is the only file outside it.
  const std::vector<std::string> expected = {
      "deep\\out\\a\\evil3.txt",
      "deep\\out\\abs\\evil5.txt",
      "deep\\out\\evil1.txt",
      "deep\\out\\evil2.txt",
      "deep\\out\\evil4.txt",
      "deep\\out\\ok.txt",
      "test.zip",
  };
  EXPECT_EQ(ListFiles(dir.Path()), expected);
}

#ifndef _WIN32
TEST_F(ExtractTest, RemovableTargetMustHaveMoreFreeSpaceThanAnEntry) {
  struct Case {
    int64_t freeBytes;
    bool refused;
  };
  // Free space comes in 4096-byte clusters. Exactly the entry's size is too
  // little; 4 GiB more must not wrap back to the same "too little".
  const Case cases[] = {{4096, true}, {8192, false}, {(int64_t{1} << 32) + 4096, false}};
  WriteFileBytes(archivePath, BuildZip({{{"a.txt", Bytes(4096)}}}));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    // Drive R: is mapped to the scratch folder as a removable drive with the case's free space.
    plat::posix::InjectedVolume volume;
    volume.folder = NativePath(dir.Path());
    volume.label = "REMOVABLE";
    volume.type = plat::kDriveRemovable;
    volume.free_bytes = c.freeBytes;
    plat::posix::InjectVolume('R', volume);
    // A new folder for each case, so an earlier case's output cannot interfere.
    const std::string target = "R:\\out" + std::to_string(++n) + "\\";
    TUnZIP zip;
    zip.SetArchiveFile(archivePath);
    zip.SetExtractDir(target);
    zip.FileSpec()->Add("*.*");
    EventLog log;
    log.Attach(zip, {"OnBegin", "OnError"});
    const int32_t count = zip.Extract();
    // Cleared before the checks, so no later case or test sees drive R:.
    plat::posix::ClearVolumes();
    if (c.refused) {
      EXPECT_EQ(count, 0);
      // A refused entry raises no OnBegin and its folder is never created.
      EXPECT_EQ(log.lines, (std::vector<std::string>{"OnError a.txt 25155"}));
      EXPECT_FALSE(PathExists(dir / ("out" + std::to_string(n))));
    } else {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(log.lines, (std::vector<std::string>{"OnBegin " + target + "a.txt 1"}));
      EXPECT_EQ(ReadFileBytes(dir / ("out" + std::to_string(n) + "\\a.txt")), Bytes(4096));
    }
  }
}

// A device that is always full: every write comes back short.
constexpr const char* kFullDevice = "\\dev\\full";

TEST_F(ExtractTest, ShortWriteRaisesWriteErrorWithoutOnError) {
  if (!PathExists(kFullDevice)) GTEST_SKIP() << "no /dev/full";
  TUnZIP zip;
  EventLog log;
  log.Attach(zip, {"OnError"});
  // Opened in the engine's path syntax and translated to the native device.
  plat::File full = plat::File::OpenReadWrite(kFullDevice);
  ASSERT_TRUE(full.IsOpen());
  uint8_t block[16] = {};
  try {
    // The block write must raise the write error itself, without raising OnError.
    zip.WriteBlock(full, block, false, vlq::kCrc32Kind, sizeof block);
    ADD_FAILURE() << "WriteBlock returned";
  } catch (const vlq::E_RAISE& e) {
    EXPECT_STREQ(e.what(), "Error writing to file");
  }
  EXPECT_TRUE(log.lines.empty());
}
#endif

TEST(PercentTest, RoundsHalvesToEvenAndStaysWithinRange) {
  struct Case {
    int64_t a, b;
    uint8_t percent;
  };
  // 1/8 is 12.5 and rounds to 12, 3/8 is 37.5 and rounds to 38, 5/8 is 62.5 and rounds to 62; 9/8
  // is held at 100, and a zero divisor or a negative part gives 0.
  const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {9, 8, 100}, {5, 0, 0}, {-1, 8, 0}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(TUnZIP::Percent(c.a, c.b), c.percent) << c.a << "/" << c.b;
}

TEST(PropertiesTest, SettersApplyTheirRules) {
  TUnZIP zip;
  EXPECT_EQ(zip.ZipCmntBufSize(), 0);
  zip.SetZipCmntBufSize(100);
  // Values below 2000 are raised to 2000, while the default 0 stays until a value is set.
  EXPECT_EQ(zip.ZipCmntBufSize(), 2000);
  zip.SetZipCmntBufSize(40000);
  EXPECT_EQ(zip.ZipCmntBufSize(), 32767);

  zip.SetExtractDir("C:/Temp");
  // '/' becomes '\' and a trailing '\' is added.
  EXPECT_EQ(zip.ExtractDir(), "C:\\Temp\\");
  zip.SetExtractDir("");
  EXPECT_EQ(zip.ExtractDir(), "");  // no archive name to take the folder from

  vlq::TStringList list = {"", "sub/a.txt", "b.*"};
  zip.SetFileSpec(list);
  // Blank patterns are dropped and folder parts removed, both in the component's list and in the
  // list passed in.
  EXPECT_TRUE(list.Equals(vlq::TStringList{"a.txt", "b.*"}));
  EXPECT_TRUE(zip.FileSpec()->Equals(vlq::TStringList{"a.txt", "b.*"}));

  EXPECT_EQ(zip.PasswordAttempts(), 3);
  EXPECT_TRUE(zip.UseStoredDirs());
  EXPECT_TRUE(zip.ConfirmOverwrites());
  EXPECT_EQ(zip.OverwriteMode(), vlq::omOverwrite);
  EXPECT_EQ(zip.DateAttribute(), vlq::daFileDate);
  EXPECT_TRUE(zip.RestoreFileAttr());
  EXPECT_EQ(zip.ArcType(), vlq::atNA);
}

TEST(PropertiesTest, PublishedInterfaceReachesTheSetters) {
  TUnZIP zip;
  const vlq::TClassInfo& info = zip.ClassInfo();
  EXPECT_EQ(info.Name, "TUnZIP");
  // A form stream sets properties by name, through the same setters.
  info.FindProp("ZipCmntBufSize")->SetOrd(zip, 100);
  EXPECT_EQ(zip.ZipCmntBufSize(), 2000);
  info.FindProp("ConfirmOverwrites")->SetOrd(zip, 0);
  EXPECT_FALSE(zip.ConfirmOverwrites());
  EXPECT_EQ(info.FindProp("FileSpec")->GetObject(zip), zip.FileSpec());
  // Without a default value the property is always written out.
  EXPECT_FALSE(info.FindProp("CpuType")->Default.has_value());  // always stored
  for (const char* event : {"OnBegin", "OnProgress", "OnError", "OnEnd", "OnGetZipNextDisk", "OnElapsedTime"})
    EXPECT_NE(info.FindProp(event), nullptr) << event;
}

TEST(PropertiesTest, EmptyExtractDirTakesTheArchiveFolder) {
  ScratchDir scratch;
  WriteFileBytes(scratch / "t.zip", BuildZip({{{"a.txt", "x"}}}));
  TUnZIP zip;
  zip.SetArchiveFile(scratch / "t.zip");
  zip.SetExtractDir("");
  // The archive's folder, ending with '\'.
  EXPECT_EQ(zip.ExtractDir(), scratch.Path());
}

TEST(DosDateTest, ConvertsToDaysSince1899AndFallsBackTo1980) {
  vlq::TUnZIP zip;
  // 0 and 0xFFFFFFFF are not valid DOS dates and fall back to 29221, 1 January 1980 counted in
  // days from 30 December 1899.
  EXPECT_DOUBLE_EQ(zip.DosDateToDateTime(0), 29221.0);
  EXPECT_DOUBLE_EQ(zip.DosDateToDateTime(0xFFFFFFFFu), 29221.0);
  // 15 June 2021 is day 44362; 12:30 is 0.5208333 of a day.
  EXPECT_DOUBLE_EQ(zip.DosDateToDateTime(kSampleDosDateTime), 44362.0 + (12 * 3600 + 30 * 60) / 86400.0);
}

}  // namespace
}  // namespace vlq::test
