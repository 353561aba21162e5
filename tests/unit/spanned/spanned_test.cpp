// Spanned sets, read disk by disk: floppy sets in drive A: (an injected
// removable volume whose folder, label and serial change at every "disk
// change") and sets split into files. The real split sets of the fixture
// collection are the data; 7-Zip, reading the same sets, is the oracle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "FixturesDir.h"
#include "engine_support.h"
#include "platform.h"
#include "posix/volumes.h"
#include "vlqDiskMan.h"
#include "vlqGbls.h"
#include "vlqUnZIP.h"

namespace fs = std::filesystem;

namespace vlq::test {
namespace {

using Volumes = std::vector<std::string>;  // the bytes of each disk of a set, first to last

std::string FixturePath(const std::string& relative) {
  return std::string(VLQ_FIXTURES_DIR) + "/" + relative;
}

struct RealSet {
  const char* last;  // the .zip part, relative to the fixture folder
  int disks;
};
const RealSet kRealSets[] = {
    {"commons-compress/COMPRESS-477/split_zip_created_by_zip/split_zip_created_by_zip.zip", 3},
    {"commons-compress/COMPRESS-477/split_zip_created_by_winrar/split_zip_created_by_winrar.zip", 3},
    {"sharpcompress/Infozip.nocomp.multi.zip", 2},
    {"sharpcompress/WinZip26.nocomp.multi.zip", 2},
};

std::string ReadNative(const std::string& native) {
  return ReadFileBytes(WindowsPath(native));
}

Volumes ReadRealSet(const RealSet& set) {
  const std::string last = FixturePath(set.last);
  const std::string stem = last.substr(0, last.size() - 4);
  Volumes v;
  for (int k = 1; k < set.disks; ++k)
    v.push_back(ReadNative(stem + (k < 10 ? ".z0" : ".z") + std::to_string(k)));
  v.push_back(ReadNative(last));
  return v;
}

uint32_t U32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void SetU16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void SetU32(std::string& s, size_t at, uint32_t v) {
  SetU16(s, at, v & 0xFFFF);
  SetU16(s, at + 2, v >> 16);
}

// A single-file archive written across disks: the spanning marker in front,
// cut at the given offsets of the marked archive, with the end record naming
// the last disk and its central directory's offset counted on that disk (as
// spanning writers do). The central directory must lie on the last disk.
Volumes SpanArchive(const std::string& zip, const std::vector<size_t>& cuts) {
  std::string marked = std::string("PK\x07\x08", 4) + zip;
  const size_t end = marked.rfind(std::string("PK\x05\x06", 4));
  const size_t lastStart = cuts.back();
  const uint32_t central = U32(marked, end + 16) + 4;  // the marker moved everything by 4
  EXPECT_GE(central, lastStart) << "central directory must be on the last disk";
  SetU16(marked, end + 4, static_cast<uint32_t>(cuts.size()));
  SetU16(marked, end + 6, static_cast<uint32_t>(cuts.size()));
  SetU32(marked, end + 16, central - static_cast<uint32_t>(lastStart));
  Volumes v;
  size_t from = 0;
  for (size_t cut : cuts) {
    v.push_back(marked.substr(from, cut - from));
    from = cut;
  }
  v.push_back(marked.substr(from));
  return v;
}

// The entries of a single-file archive in the order of their local headers:
// where each one's data starts and how long it is.
struct LocalEntry {
  std::string name;
  size_t data = 0;
  size_t size = 0;
};
std::vector<LocalEntry> LocalEntries(const std::string& zip) {
  std::vector<LocalEntry> entries;
  size_t at = 0;
  while (at + 30 <= zip.size() && U32(zip, at) == 0x04034B50u) {
    const size_t nameLength = (zip[at + 26] & 0xFF) | (zip[at + 27] & 0xFF) << 8;
    const size_t extra = (zip[at + 28] & 0xFF) | (zip[at + 29] & 0xFF) << 8;
    LocalEntry e{zip.substr(at + 30, nameLength), at + 30 + nameLength + extra, U32(zip, at + 18)};
    entries.push_back(e);
    at = e.data + e.size;
  }
  return entries;
}

// Offset of the first byte of an entry's data in a single-file archive.
size_t DataStart(const std::string& zip, const std::string& name) {
  const std::string sig("PK\3\4", 4);
  for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 1)) {
    const size_t nameLength = (zip[at + 26] & 0xFF) | (zip[at + 27] & 0xFF) << 8;
    const size_t extra = (zip[at + 28] & 0xFF) | (zip[at + 29] & 0xFF) << 8;
    if (zip.compare(at + 30, nameLength, name) == 0) return at + 30 + nameLength + extra;
  }
  ADD_FAILURE() << name << " not found";
  return 0;
}

// How the disks of a floppy set are told apart.
enum class Labels {
  Numbered,    // "PKBACK# 001", "PKBACK# 002", ...
  Unnumbered,  // no label; serial numbers 0x5E0001, 0x5E0002, ...
  NoSerials,   // no label and serial 0 on every disk
};

// Drive A: with a set of disks, one of them in the drive at a time. Every
// disk holds the archive as A:\set.zip.
class FloppyDrive {
 public:
  FloppyDrive(const Volumes& volumes, Labels labels) : labels_(labels) {
    for (size_t k = 0; k < volumes.size(); ++k) {
      const std::string folder = scratch_ / ("disk" + std::to_string(k + 1));
      plat::CreateDir(folder);
      WriteFileBytes(folder + "\\set.zip", volumes[k]);
      folders_.push_back(NativePath(folder));
    }
  }
  ~FloppyDrive() { plat::posix::ClearVolumes(); }

  static std::string Archive() { return "A:\\set.zip"; }

  // Puts disk (1-based) into the drive; an unreadable one answers every
  // volume query with "device not ready".
  void Insert(int disk, bool readable = true) {
    plat::posix::InjectedVolume v;
    v.media_present = readable;
    v.folder = folders_.at(static_cast<size_t>(disk - 1));
    v.type = plat::kDriveRemovable;
    if (labels_ == Labels::Numbered) v.label = "PKBACK# 00" + std::to_string(disk);
    if (labels_ == Labels::Unnumbered) v.serial = 0x5E0000u + static_cast<uint32_t>(disk);
    plat::posix::InjectVolume('A', v);
  }

 private:
  Labels labels_;
  ScratchDir scratch_;
  std::vector<std::string> folders_;
};

constexpr int kCancel = 0;

// Runs Extract over a set, answering each disk event from a plan: the disk
// to insert (and go on), the same negated for a disk that cannot be read, or
// kCancel. A plan that runs out cancels, so a run that keeps asking ends.
// Records the disk events, errors and entry ends.
struct SpannedRun {
  std::deque<int> plan;
  std::vector<std::string> events;  // "last", "first", "next 2", "error <code> <FN> <MsgEx> vol=<id>"
  std::vector<std::string> failedEnds;
  int passedEnds = 0;
  int32_t count = -1;
  bool assignFirst = true, assignLast = true, assignNext = true;
  std::vector<std::string> patterns{"*.*"};
  std::vector<std::string> passwords;
  int32_t commentWindow = 0;  // 0 leaves the component's own
  int32_t commentWindowAfter = 0;

  void Extract(FloppyDrive* drive, const std::string& archive, const std::string& outDir) {
    vlq::TUnZIP zip;
    if (commentWindow) zip.SetZipCmntBufSize(commentWindow);
    for (const std::string& p : passwords) zip.Passwords()->Add(p);
    zip.SetArchiveFile(archive);
    zip.SetExtractDir(outDir);
    for (const std::string& p : patterns) zip.FileSpec()->Add(p);
    zip.SetConfirmOverwrites(false);
    const auto answer = [this, drive](bool& cancel) {
      const int disk = plan.empty() ? kCancel : plan.front();
      if (!plan.empty()) plan.pop_front();
      if (disk != kCancel && drive) drive->Insert(disk < 0 ? -disk : disk, disk > 0);
      cancel = disk == kCancel;
    };
    if (assignLast)
      zip.OnGetZipLastDisk = [this, answer](vlq::TObject*, bool& cancel) {
        EXPECT_TRUE(cancel);
        events.push_back("last");
        answer(cancel);
      };
    if (assignFirst)
      zip.OnGetZipFirstDisk = [this, answer](vlq::TObject*, bool& cancel) {
        EXPECT_TRUE(cancel);
        events.push_back("first");
        answer(cancel);
      };
    if (assignNext)
      zip.OnGetZipNextDisk = [this, answer, &zip](vlq::TObject*, const std::string& volume, bool& cancel) {
        EXPECT_TRUE(cancel);
        EXPECT_TRUE(zip.Aborted()) << "Aborted is the Cancel variable while the host decides";
        events.push_back("next " + volume);
        answer(cancel);
      };
    zip.OnError = [this](vlq::TObject*, const std::string& fn, const std::string& msgEx,
                         const std::string& vol, int32_t code) {
      events.push_back("error " + std::to_string(code) + " " + fn + (msgEx.empty() ? "" : " " + msgEx) +
                       " vol=" + vol);
    };
    zip.OnEnd = [this](vlq::TObject*, const std::string& fn, bool pass) {
      if (pass)
        ++passedEnds;
      else
        failedEnds.push_back(fn);
    };
    count = zip.Extract();
    commentWindowAfter = zip.ZipCmntBufSize();
    EXPECT_EQ(zip.ArchiveFile(), vlq::ToBackslashes(archive));
  }
};

// The files below a folder: relative path -> contents.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const std::string& f : ListFiles(folder)) tree[f] = ReadFileBytes(folder + f);
  return tree;
}

// 7-Zip's extraction of a real split set, made once per set.
const std::map<std::string, std::string>& SevenZipTree(const RealSet& set) {
  static std::map<std::string, std::map<std::string, std::string>> cache;
  static ScratchDir scratch;
  auto it = cache.find(set.last);
  if (it != cache.end()) return it->second;
  const std::string out = scratch / (std::to_string(cache.size()) + "\\");
  const std::string command =
      "7z x -y -bso0 -bsp0 -o'" + NativePath(out) + "' '" + FixturePath(set.last) + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return cache[set.last] = Tree(out);
}

bool HaveSevenZip() {
  return std::system("7z i >/dev/null 2>&1") == 0;
}

// The same files with the same contents. Names outside ASCII are spelt by
// each tool in its own character set, so those files are compared by contents.
void ExpectSameFiles(const std::map<std::string, std::string>& ours,
                     const std::map<std::string, std::string>& theirs) {
  std::multiset<std::string> ourOthers, theirOthers;
  // 7-Zip writes a character the locale cannot spell as "#Uxxxx".
  const auto ascii = [](const std::string& s) {
    for (unsigned char c : s)
      if (c >= 0x80) return false;
    return s.find("#U") == std::string::npos;
  };
  for (const auto& [name, bytes] : theirs) {
    if (!ascii(name)) {
      theirOthers.insert(bytes);
      continue;
    }
    const auto found = ours.find(name);
    if (found == ours.end())
      ADD_FAILURE() << "missing " << name;
    else
      EXPECT_TRUE(found->second == bytes) << "contents differ: " << name;
  }
  for (const auto& [name, bytes] : ours)
    if (!ascii(name))
      ourOthers.insert(bytes);
    else if (!theirs.count(name))
      ADD_FAILURE() << "extra " << name;
  EXPECT_TRUE(ourOthers == theirOthers) << "files with non-ASCII names differ";
}

// The plan that brings disk after disk of an n-disk set, started with the
// first disk in the drive: the last disk, the first again, then 2..n.
std::deque<int> FromFirstDisk(int disks) {
  std::deque<int> plan{disks, 1};
  for (int k = 2; k <= disks; ++k) plan.push_back(k);
  return plan;
}

std::vector<std::string> ExpectedEventsFromFirstDisk(int disks) {
  std::vector<std::string> e{"last", "first"};
  for (int k = 2; k <= disks; ++k) e.push_back("next " + std::to_string(k));
  return e;
}

class SpannedSets : public ::testing::Test {
 protected:
  void SetUp() override {
    VLQ_REQUIRE_FIXTURES();
    if (!HaveSevenZip()) GTEST_SKIP() << "7z is not installed";
  }
};

TEST_F(SpannedSets, RealSetsAsFloppiesExtractAs7ZipDoes) {
  for (const RealSet& set : kRealSets) {
    for (Labels labels : {Labels::Numbered, Labels::Unnumbered}) {
      for (bool startWithLast : {false, true}) {
        SCOPED_TRACE(std::string(set.last) + (labels == Labels::Numbered ? " numbered" : " unnumbered") +
                     (startWithLast ? " from last disk" : " from first disk"));
        FloppyDrive drive(ReadRealSet(set), labels);
        drive.Insert(startWithLast ? set.disks : 1);
        ScratchDir out;
        SpannedRun run;
        run.plan = FromFirstDisk(set.disks);
        if (startWithLast) run.plan.pop_front();
        run.Extract(&drive, FloppyDrive::Archive(), out.Path());

        std::vector<std::string> expected = ExpectedEventsFromFirstDisk(set.disks);
        if (startWithLast) expected.erase(expected.begin());
        EXPECT_EQ(run.events, expected);
        EXPECT_EQ(run.failedEnds, std::vector<std::string>());
        ExpectSameFiles(Tree(out.Path()), SevenZipTree(set));
      }
    }
  }
}

TEST_F(SpannedSets, RealSetsSplitIntoFilesExtractAs7ZipDoes) {
  for (const RealSet& set : kRealSets) {
    SCOPED_TRACE(set.last);
    ScratchDir out;
    SpannedRun run;
    run.Extract(nullptr, WindowsPath(FixturePath(set.last)), out.Path());
    EXPECT_EQ(run.events, std::vector<std::string>());
    EXPECT_EQ(run.failedEnds, std::vector<std::string>());
    EXPECT_GT(run.passedEnds, 0);
    ExpectSameFiles(Tree(out.Path()), SevenZipTree(set));
  }
}

// ---------------------------------------------------------------------------
// Sets made here: four stored entries, cut where a case needs.

struct Sample {
  std::vector<TestEntry> entries;
  std::string zip;
  Sample() {
    uint32_t seed = 12345;
    for (auto [name, size] : {std::pair{"a.txt", 1000}, {"b.txt", 3000}, {"c.txt", 500}, {"d.txt", 200}}) {
      TestEntry e;
      e.name = name;
      for (int i = 0; i < size; ++i) e.data += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
      entries.push_back(e);
    }
    TestArchive archive;
    archive.entries = entries;
    zip = BuildZip(archive);
  }
  // An offset in the marked archive: `delta` bytes after the start of the entry's data.
  size_t At(const std::string& name, int delta = 0) const { return DataStart(zip, name) + 4 + delta; }
  size_t End(const std::string& name) const {
    for (const TestEntry& e : entries)
      if (e.name == name) return At(name) + e.data.size();
    return 0;
  }
  std::string Data(const std::string& name) const {
    for (const TestEntry& e : entries)
      if (e.name == name) return e.data;
    return {};
  }
};

// The files of the sample that a run wrote, checked against the entries.
void ExpectWritten(const Sample& sample, const std::string& out, const std::vector<std::string>& names) {
  std::map<std::string, std::string> expected;
  for (const std::string& n : names) expected[n] = sample.Data(n);
  EXPECT_TRUE(Tree(out) == expected) << "written: " << ::testing::PrintToString(ListFiles(out));
}

TEST(SpannedRuns, DiskEventsAskUntilTheRightDiskIsIn) {
  const Sample sample;
  // Disk ends inside b and inside c.
  const Volumes set = SpanArchive(sample.zip, {sample.At("b.txt", 100), sample.At("c.txt", 100)});
  const std::string archive = FloppyDrive::Archive();
  struct Case {
    const char* what;
    Labels labels;
    int startDisk;
    std::deque<int> plan;
    std::vector<std::string> events;
  };
  const std::string noSerials = "error 25154 " + archive + " vol=";
  const Case cases[] = {
      {"numbered, a middle disk offered for the last and the first, disk 3 for 2",
       Labels::Numbered,
       1,
       {2, 3, 2, 1, 3, 2, 3},
       {"last", "last", "first", "first", "next 2", "next 2", "next 3"}},
      {"unnumbered, the disk just read reinserted",
       Labels::Unnumbered,
       3,
       {1, 1, 2, 2, 3},
       {"first", "next 2", "next 2", "next 3", "next 3"}},
      {"unnumbered without serial numbers: every disk is taken",
       Labels::NoSerials,
       3,
       {1, 2, 3},
       {"first", "next 2", noSerials + "1", "next 3", noSerials + "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FloppyDrive drive(set, c.labels);
    drive.Insert(c.startDisk);
    ScratchDir out;
    SpannedRun run;
    run.plan = c.plan;
    run.Extract(&drive, archive, out.Path());
    EXPECT_EQ(run.events, c.events);
    EXPECT_TRUE(run.plan.empty());
    EXPECT_EQ(run.count, 4);
    EXPECT_EQ(run.passedEnds, 4);
    ExpectWritten(sample, out.Path(), {"a.txt", "b.txt", "c.txt", "d.txt"});
  }
}

TEST(SpannedRuns, RefusedDisksEndTheRunWithoutPassingAHalfEntry) {
  const Sample sample;
  const Volumes set = SpanArchive(sample.zip, {sample.At("b.txt", 100), sample.At("c.txt", 100)});
  const std::string archive = FloppyDrive::Archive();
  const std::string b = "\\b.txt", c = "\\c.txt";
  struct Case {
    const char* what;
    int startDisk;
    std::deque<int> plan;
    bool first = true, last = true, next = true;
    std::vector<std::string> events;
    std::vector<std::string> written;  // complete files
    std::vector<std::string> failed;   // entries ended short
  };
  const std::string unassigned = "error 25270 ";
  const Case cases[] = {
      {"last disk cancelled", 1, {}, true, true, true, {"last"}, {}, {}},
      {"first disk cancelled", 3, {}, true, true, true, {"first"}, {}, {}},
      {"disk 2 cancelled", 3, {1}, true, true, true, {"first", "next 2"}, {"a.txt"}, {b}},
      {"disk 3 cancelled",
       3,
       {1, 2},
       true,
       true,
       true,
       {"first", "next 2", "next 3"},
       {"a.txt", "b.txt"},
       {c}},
      {"no last-disk event",
       1,
       {},
       true,
       false,
       true,
       {unassigned + "OnGetZipLastDisk OnGetZipLastDisk vol=0"},
       {},
       {}},
      {"no first-disk event",
       3,
       {},
       false,
       true,
       true,
       {unassigned + "OnGetZipFirstDisk OnGetZipFirstDisk vol=0"},
       {},
       {}},
      {"no next-disk event",
       3,
       {1},
       true,
       true,
       false,
       {"first", unassigned + "OnGetZipNextDisk OnGetZipNextDisk vol=0"},
       {"a.txt"},
       {b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FloppyDrive drive(set, Labels::Numbered);
    drive.Insert(k.startDisk);
    ScratchDir out;
    SpannedRun run;
    run.plan = k.plan;
    run.assignFirst = k.first;
    run.assignLast = k.last;
    run.assignNext = k.next;
    run.Extract(&drive, archive, out.Path());
    EXPECT_EQ(run.events, k.events);
    std::vector<std::string> failed;
    for (const std::string& fn : run.failedEnds) failed.push_back(fn.substr(fn.rfind('\\')));
    EXPECT_EQ(failed, k.failed);
    EXPECT_EQ(run.passedEnds, static_cast<int>(k.written.size()));
    for (const std::string& name : k.written)
      EXPECT_TRUE(ReadFileBytes(out / name) == sample.Data(name)) << name;
    // An entry the refusal cut leaves no file that could pass for it.
    EXPECT_EQ(ListFiles(out.Path()).size(), k.written.size());
    for (const std::string& name : k.failed) EXPECT_FALSE(PathExists(out.Path() + name.substr(1))) << name;
  }
}

TEST(SpannedRuns, PassesStartAfterEveryKindOfDiskEnd) {
  const Sample sample;
  const std::vector<std::string> all{"a.txt", "b.txt", "c.txt", "d.txt"};
  const std::vector<std::string> notB{"a.txt", "c.txt", "d.txt"};
  struct Case {
    const char* what;
    std::vector<size_t> cuts;
    std::vector<std::string> selected;
    std::vector<std::string> next;  // volumes asked for
  };
  const Case cases[] = {
      {"crossing entry not selected", {sample.At("b.txt", 700)}, notB, {"2"}},
      {"data ends exactly at the disk end", {sample.End("b.txt")}, all, {"2"}},
      {"... and that entry not selected", {sample.End("b.txt")}, notB, {"2"}},
      {"one entry fills a whole disk", {sample.At("b.txt", 100), sample.At("b.txt", 2000)}, all, {"2", "3"}},
      {"... and is not selected", {sample.At("b.txt", 100), sample.At("b.txt", 2000)}, notB, {"2", "3"}},
      {"a disk ends right after a header", {sample.At("b.txt"), sample.At("c.txt", 1)}, all, {"2", "3"}},
      {"a single name ends the run where its data ends",
       {sample.At("b.txt", 100), sample.At("c.txt", 400), sample.At("d.txt", 100)},
       {"c.txt"},
       {"2", "3"}},
      {"... also short of the disk end",
       {sample.At("b.txt", 100), sample.At("d.txt", 100)},
       {"c.txt"},
       {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Volumes set = SpanArchive(sample.zip, c.cuts);
    const int disks = static_cast<int>(set.size());
    FloppyDrive drive(set, Labels::Numbered);
    drive.Insert(disks);
    ScratchDir out;
    SpannedRun run;
    run.patterns = c.selected;
    for (int k = 1; k <= disks; ++k) run.plan.push_back(k);
    run.Extract(&drive, FloppyDrive::Archive(), out.Path());
    std::vector<std::string> expected{"first"};
    for (const std::string& v : c.next) expected.push_back("next " + v);
    EXPECT_EQ(run.events, expected);
    EXPECT_TRUE(run.failedEnds.empty()) << run.failedEnds.front();
    ExpectWritten(sample, out.Path(), c.selected);
  }
}

TEST(SpannedRuns, EntriesOfEveryMethodGoOnOnTheNextDisk) {
  VLQ_REQUIRE_FIXTURES();
  // Real archives made spanned: the disk ends inside the data of their
  // largest entry (or `into` bytes into it: inside an encryption header).
  struct Case {
    const char* file;
    const char* password;
    int into;  // -1: the middle of the data
  };
  const Case cases[] = {
      {"commons-compress/SHRUNK.ZIP", "", -1},
      {"sharpcompress/Zip.reduce1.zip", "", -1},
      {"sharpcompress/Zip.reduce4.zip", "", -1},
      {"commons-compress/imploding-4Kdict-2trees.zip", "", -1},
      {"commons-compress/imploding-8Kdict-3trees.zip", "", -1},
      {"sharpcompress/Zip.implode.zip", "", -1},
      {"sharpcompress/zipcrypto.zip", "test", -1},
      {"sharpcompress/zipcrypto.zip", "test", 5},
      {"sharpcompress/SharpCompress.Encrypted.zip", "test", -1},
      {"sharpcompress/SharpCompress.Encrypted.zip", "test", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(c.into));
    const std::string zip = ReadNative(FixturePath(c.file));
    const std::vector<LocalEntry> entries = LocalEntries(zip);
    ASSERT_FALSE(entries.empty());
    const LocalEntry* largest = &entries.front();
    for (const LocalEntry& e : entries)
      if (e.size > largest->size) largest = &e;
    const size_t into = c.into < 0 ? largest->size / 2 : static_cast<size_t>(c.into);
    const Volumes set = SpanArchive(zip, {largest->data + 4 + into});

    // The same archive in one piece, through the same engine, is the reference.
    ScratchDir whole;
    SpannedRun reference;
    if (*c.password) reference.passwords = {c.password};
    reference.Extract(nullptr, WindowsPath(FixturePath(c.file)), whole.Path());
    ASSERT_TRUE(reference.failedEnds.empty());

    FloppyDrive drive(set, Labels::Numbered);
    drive.Insert(2);
    ScratchDir out;
    SpannedRun run;
    if (*c.password) run.passwords = {c.password};
    run.plan = {1, 2};
    run.Extract(&drive, FloppyDrive::Archive(), out.Path());
    EXPECT_EQ(run.events, (std::vector<std::string>{"first", "next 2"}));
    EXPECT_EQ(run.failedEnds, std::vector<std::string>());
    EXPECT_EQ(run.passedEnds, reference.passedEnds);
    EXPECT_TRUE(Tree(out.Path()) == Tree(whole.Path()));
  }
}

TEST(SpannedRuns, LastDiskIsSearchedWithTheLongCommentWindow) {
  const Sample sample;
  TestArchive archive;
  archive.entries = sample.entries;
  archive.comment = std::string(20000, 'c');
  const std::string zip = BuildZip(archive);
  const Volumes set = SpanArchive(zip, {DataStart(zip, "b.txt") + 4 + 100});
  for (int startDisk : {1, 2}) {
    SCOPED_TRACE(startDisk);
    FloppyDrive drive(set, Labels::Numbered);
    drive.Insert(startDisk);
    ScratchDir out;
    SpannedRun run;
    run.commentWindow = vlq::TvlqMain::kMinCommentWindow;  // the installer's window hides the end record
    run.plan = {2, 1, 2};
    run.Extract(&drive, FloppyDrive::Archive(), out.Path());
    EXPECT_EQ(run.events, (std::vector<std::string>{"last", "first", "next 2"}));
    EXPECT_EQ(run.commentWindowAfter, 32000);
    ExpectWritten(sample, out.Path(), {"a.txt", "b.txt", "c.txt", "d.txt"});
  }
}

TEST(SpannedRuns, UnreadableDiskOffersRetryThenAsksAgain) {
  const Sample sample;
  const Volumes set = SpanArchive(sample.zip, {sample.At("b.txt", 100)});
  FloppyDrive drive(set, Labels::Numbered);
  drive.Insert(2);
  std::vector<std::string> prompts;
  plat::SetMessageBoxHook([&](const std::string& text, const std::string&, plat::MessageKind kind) {
    EXPECT_EQ(kind, plat::MessageKind::RetryCancel);
    prompts.push_back(text.substr(0, text.find('\r')));
    return prompts.size() == 1;  // Retry once, then Cancel
  });
  ScratchDir out;
  SpannedRun run;
  run.plan = {1, -2, 2};
  run.Extract(&drive, FloppyDrive::Archive(), out.Path());
  plat::SetMessageBoxHook(nullptr);
  EXPECT_EQ(prompts, (std::vector<std::string>{"A:\\is not accessible.", "A:\\is not accessible."}));
  EXPECT_EQ(run.events, (std::vector<std::string>{"first", "next 2", "next 2"}));
  ExpectWritten(sample, out.Path(), {"a.txt", "b.txt", "c.txt", "d.txt"});
}

TEST(SpannedRuns, FirstDiskMustStartWithTheMarkerOrAHeader) {
  const Sample sample;
  Volumes set = SpanArchive(sample.zip, {sample.At("b.txt", 100)});
  // Detection passes over leading zero bytes; the start of the first disk does not.
  set[0].insert(0, 4, '\0');
  FloppyDrive drive(set, Labels::Numbered);
  drive.Insert(2);
  ScratchDir out;
  SpannedRun run;
  run.plan = {1};
  run.Extract(&drive, FloppyDrive::Archive(), out.Path());
  EXPECT_EQ(run.events,
            (std::vector<std::string>{"first", "error 25108 " + FloppyDrive::Archive() + " vol=0"}));
  EXPECT_EQ(run.count, 0);
  EXPECT_TRUE(ListFiles(out.Path()).empty());

  ScratchDir split;
  set[0].replace(0, 8, "XXXXXXXX");
  WriteFileBytes(split / "set.z01", set[0]);
  WriteFileBytes(split / "set.zip", set[1]);
  SpannedRun splitRun;
  splitRun.Extract(nullptr, split / "set.zip", out.Path());
  EXPECT_EQ(splitRun.events, (std::vector<std::string>{"error 25108 " + (split / "set.zip") + " vol=0"}));
  EXPECT_TRUE(ListFiles(out.Path()).empty());
}

TEST(SplitSets, EveryPartIsFoundByNameAndAMissingOneIsNamed) {
  const Sample sample;
  const Volumes set = SpanArchive(sample.zip, {sample.At("b.txt", 100), sample.At("c.txt", 100)});
  struct Case {
    const char* what;
    const char* last;  // the name the set is written under
    int missing;       // 1-based part left out, 0 for none
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"complete", "set.zip", 0, {"a.txt", "b.txt", "c.txt", "d.txt"}},
      {"upper-case names", "SET.ZIP", 0, {"a.txt", "b.txt", "c.txt", "d.txt"}},
      {"middle part missing", "set.zip", 2, {"a.txt"}},
      {"first part missing", "set.zip", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string last = dir / c.last;
    const std::string stem = last.substr(0, last.size() - 4);
    const std::string ext = c.last[4] == 'Z' ? ".Z0" : ".z0";
    for (size_t k = 0; k + 1 < set.size(); ++k)
      if (static_cast<int>(k) + 1 != c.missing) WriteFileBytes(stem + ext + std::to_string(k + 1), set[k]);
    WriteFileBytes(last, set.back());
    vlq::TUnZIP probe;
    probe.SetArchiveFile(last);
    EXPECT_EQ(probe.ArcType(), vlq::atZipMV);

    ScratchDir out;
    SpannedRun run;
    run.Extract(nullptr, last, out.Path());
    std::vector<std::string> events;
    if (c.missing)
      events.push_back("error 25135 " + stem + ext + std::to_string(c.missing) +
                       " vol=" + std::to_string(c.missing));
    EXPECT_EQ(run.events, events);
    EXPECT_EQ(run.passedEnds, static_cast<int>(c.written.size()));
    for (const std::string& name : c.written)
      EXPECT_TRUE(ReadFileBytes(out / name) == sample.Data(name)) << name;
  }
}

}  // namespace
}  // namespace vlq::test
