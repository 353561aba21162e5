// Name helpers, the wildcard matcher, FileSpec rules and output paths.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "ReferenceWildcard.h"
#include "platform.h"
#include "vlqGbls.h"

namespace vlq::test {
namespace {

// One row of the rules table: the pattern, the stored name, and whether MatchWildcard must report
// a match for that pair.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool match;
};

// Fixed pairs for each rule. By the reference's dot rules, "*.*" matches "README" because a name
// with no dot becomes "README.*" when the pattern holds ".*". "*." loses its final dot and becomes
// "*", so it matches "a.txt".
TEST(MatchWildcard, FollowsTheRulesTable) {
  const MatchCase cases[] = {
      {"", "", true},
      {"", "**", true},
      {"", "a", false},
      {"*.*", "README", true},
      {"readme.*", "README", true},
      {"*.", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"a?c", "abc", true},
      {"a*", "a", true},
      {"*.TXT", "Docs\\note.txt", true},
      {"NOTE.TXT", "Docs\\note.txt", false},
      // A trailing "." in the pattern is dropped once.
      {"readme.", "readme", true},
      {"readme.", "readme.txt", false},
      // "*" and "?" cross folder separators; brackets are plain characters.
      {"docs\\*.txt", "docs\\sub\\b.txt", true},
      {"docs\\*.txt", "a.txt", false},
      {"[ab].txt", "[ab].txt", true},
      {"[ab].txt", "a.txt", false},
      // Only ASCII letters fold: e-acute (0xE9) and E-acute (0xC9) differ.
      {"caf\xE9.txt", "CAF\xE9.TXT", true},
      {"caf\xE9.txt", "caf\xC9.txt", false},
      // Wildcards in the name act like wildcards in the pattern.
      {"abc.txt", "a*.txt", true},
      {"abc.txt", "a?c.txt", true},
      {"abc.txt", "x*", false},
      // "?" facing "*" consumes the "*" as one character.
      {"?", "*", true},
      {"a?c", "a*c", true},
      {"*b", "a", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
  };
  // Each failure prints its pair, so a broken rule names its own row.
  for (const MatchCase& c : cases)
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

// Compares MatchWildcard with the literal transcription in ReferenceMatch over 20000 random
// pattern and name pairs.
TEST(MatchWildcard, AgreesWithTheRulesOnRandomStrings) {
  // A fixed generator, so a failure names a reproducible pair.
  uint32_t seed = 12345;
  // A linear congruential step modulo 2^32 through unsigned wraparound; the fixed seed gives the
  // same sequence on every run.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Both cases of one letter exercise the ASCII folding. '.', '*', '?' and the backslash reach the
  // dot rules, both wildcards and folder separators.
  const char alphabet[] = {'a', 'B', 'b', '.', '*', '?', '\\'};
  auto randomString = [&] {
    // Lengths run from 0 to 8, so the empty strings that the rules treat specially come up often.
    std::string s(next() % 9, ' ');
    // The low bits of this generator repeat with short periods, so the character index is taken
    // after shifting 8 bits away.
    for (char& c : s) c = alphabet[(next() >> 8) % sizeof alphabet];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string p = randomString(), n = randomString();
    // ASSERT stops at the first disagreement, so one failing pair is reported instead of
    // thousands.
    ASSERT_EQ(MatchWildcard(p, n), ReferenceMatch(p, n)) << "pattern '" << p << "' name '" << n << "'";
  }
}

// Each input pits long runs of "*" against each other; the test expects an answer, not a crash or
// a hang.
TEST(MatchWildcard, FinishesOnNamesFullOfWildcards) {
  // Stored names are outside input: stars on both sides must neither exhaust
  // the stack nor take exponential time.
  EXPECT_TRUE(MatchWildcard("*x", std::string(20000, '*') + "x"));
  // The pattern ends in the literal "e" and the name in "x", so no placement of the 65000 stars
  // can succeed.
  EXPECT_FALSE(MatchWildcard("*a*b*c*d*e", std::string(65000, '*') + "x"));
  std::string alternating;
  for (int i = 0; i < 3000; ++i) alternating += "*a";
  // The name repeats "*a" 3000 times and ends in "a", while the pattern ends in "b", so the match
  // must fail even though both sides are full of stars.
  EXPECT_FALSE(MatchWildcard("*a*a*a*a*a*a*a*a*b", alternating));
  // Thirty "?" take thirty of the forty "a", the name's "*" takes the other ten, and "b" meets
  // "b", so this pair matches.
  EXPECT_TRUE(MatchWildcard(std::string(40, 'a') + "b", std::string(30, '?') + "*b"));
}

// An empty list selects nothing. "*" crosses the folder separator, so "*.txt" selects
// "docs\\a.txt", while a plain name must equal the whole stored name, case aside.
TEST(MatchesFileSpec, FirstSelectingPatternDecides) {
  EXPECT_FALSE(MatchesFileSpec({}, "a.txt"));
  EXPECT_TRUE(MatchesFileSpec({"*.*"}, "no extension"));
  EXPECT_TRUE(MatchesFileSpec({"*.doc", "*.txt"}, "docs\\a.txt"));
  EXPECT_TRUE(MatchesFileSpec({"readme.txt"}, "README.TXT"));
  EXPECT_FALSE(MatchesFileSpec({"readme.txt"}, "docs\\readme.txt"));
}

// Scanning continues for a wildcard or for more than one pattern; it stops for one exact name and
// also for an empty list.
TEST(KeepScanning, StopsOnlyForOneExactPattern) {
  EXPECT_FALSE(KeepScanning({"setup.exe"}));
  EXPECT_TRUE(KeepScanning({"setup.ex?"}));
  EXPECT_TRUE(KeepScanning({"*.exe"}));
  EXPECT_TRUE(KeepScanning({"a.exe", "b.exe"}));
  EXPECT_FALSE(KeepScanning({}));
}

// Empty input lines are dropped and the folder or drive part is cut from each spec. "d\\e\\" keeps
// an empty entry because its line was not empty before the folders went.
TEST(FileSpecAssignment, DropsEmptyLinesAndFolders) {
  EXPECT_EQ(NormalizeFileSpecList({"", "sub/a.txt", "b.*"}), (std::vector<std::string>{"a.txt", "b.*"}));
  EXPECT_EQ(NormalizeFileSpecList({"C:x.txt", "d\\e\\"}), (std::vector<std::string>{"x.txt", ""}));
}

// The edge cases are fixed here. An empty path gets no backslash, and DrivePart of a UNC path
// keeps server and share. LastCharOf gives the index of the last character, or nothing for an
// empty string.
TEST(PathHelpers, SplitJoinAndTest) {
  EXPECT_EQ(AddTrailingBackslash(""), "");
  EXPECT_EQ(AddTrailingBackslash("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(AddTrailingBackslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(ToBackslashes("a/b/c"), "a\\b\\c");
  EXPECT_TRUE(IsUncName("\\\\srv\\share"));
  EXPECT_FALSE(IsUncName("\\x"));
  EXPECT_EQ(NamePart("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(NamePart("C:b.txt"), "b.txt");
  EXPECT_EQ(DirPart("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(DrivePart("\\\\srv\\share\\x\\y"), "\\\\srv\\share");
  EXPECT_EQ(DrivePart("\\\\srv"), "\\\\srv");
  EXPECT_EQ(DrivePart("x\\y"), "");
  EXPECT_FALSE(LastCharOf("").has_value());
  EXPECT_EQ(LastCharOf("ab"), 1u);
}

// SplitAtMarker returns the text before the marker and leaves the rest in s. With no marker left
// it hands back the whole string and empties s. AllDigits accepts the empty string.
TEST(PathHelpers, SplitAtMarkerAndAllDigits) {
  std::string s = "PKBACK# 001";
  EXPECT_EQ(SplitAtMarker(s, "PKBACK# "), "");
  EXPECT_EQ(s, "001");
  EXPECT_EQ(SplitAtMarker(s, "PKBACK# "), "001");
  EXPECT_EQ(s, "");
  EXPECT_TRUE(AllDigits(""));
  EXPECT_TRUE(AllDigits("0123456789"));
  EXPECT_FALSE(AllDigits("12a"));
}

// A relative name, and one starting with ":", take the drive of the current folder, which must
// therefore be non-empty.
TEST(DriveOfPath, UsesThePathOrTheCurrentFolder) {
  EXPECT_EQ(DriveOfPath("D:\\data"), "D:");
  EXPECT_EQ(DriveOfPath("\\\\srv\\share\\a.zip"), "\\\\srv\\share");
  const std::string current = DrivePart(plat::GetCurrentDir());
  EXPECT_FALSE(current.empty());
  EXPECT_EQ(DriveOfPath("data"), current);
  EXPECT_EQ(DriveOfPath(":data"), current);
}

TEST(StoredNames, NulBecomesSpaceAndSlashBackslash) {
  EXPECT_EQ(NormalizeStoredName(std::string("x/y.txt")), "x\\y.txt");
  // The length is passed because the embedded NUL would otherwise end the literal after "a".
  EXPECT_EQ(NormalizeStoredName(std::string("a\0b.txt", 7)), "a b.txt");
  EXPECT_EQ(NormalizeStoredName(""), "");
  // OEM 437 "\x81" is u-umlaut, 0xFC in the ANSI page; "\x9C" the pound sign, 0xA3.
  EXPECT_EQ(OemNameToAnsi("m\x81nze/\x9C.txt"), "m\xFCnze\\\xA3.txt");
}

// One BuildEntryPath case: the stored name, whether its folders are kept, and the full path
// expected under C:\\out\\.
struct PathCase {
  const char* name;
  bool useStoredDirs;
  const char* expected;
};

// Absolute, drive-relative and rooted names are all placed under the extract folder, and dot
// components are dropped before joining, so no case leaves C:\\out\\.
TEST(BuildEntryPath, KeepsEveryNameInsideExtractDir) {
  const PathCase cases[] = {
      {"a.txt", true, "C:\\out\\a.txt"},
      {"docs\\a.txt", true, "C:\\out\\docs\\a.txt"},
      {"docs\\a.txt", false, "C:\\out\\a.txt"},
      {"C:\\data\\a.txt", true, "C:\\out\\data\\a.txt"},
      {"C:data\\a.txt", true, "C:\\out\\data\\a.txt"},
      {"\\top\\a.txt", true, "C:\\out\\top\\a.txt"},
      // Climbing names lose their "." and ".." components.
      {"..\\evil.txt", true, "C:\\out\\evil.txt"},
      {"..\\..\\..\\evil.txt", true, "C:\\out\\evil.txt"},
      {"a\\..\\..\\b", true, "C:\\out\\a\\b"},
      {"C:..\\x", true, "C:\\out\\x"},
      {".\\a\\.\\b.txt", true, "C:\\out\\a\\b.txt"},
      {"..", true, "C:\\out\\"},
      {"a\\..", true, "C:\\out\\a\\"},
      {"..\\evil.txt", false, "C:\\out\\evil.txt"},
      {"x:..", false, "C:\\out\\"},
      // Names that only look like dots stay as they are.
      {"...\\a", true, "C:\\out\\...\\a"},
      {"..a\\b", true, "C:\\out\\..a\\b"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(BuildEntryPath("C:\\out\\", c.name, c.useStoredDirs), c.expected) << c.name;
  // A folder without drive gets rooted, as the engine always did.
  EXPECT_EQ(BuildEntryPath("out", "a.txt", true), "\\out\\a.txt");
}

// Each "." or ".." goes with one separator next to it; an empty component between two backslashes
// is kept.
TEST(DropDotComponents, RemovesComponentAndItsSeparator) {
  EXPECT_EQ(DropDotComponents("a\\..\\..\\b"), "a\\b");
  EXPECT_EQ(DropDotComponents("\\..\\x"), "\\x");
  EXPECT_EQ(DropDotComponents("a\\\\b"), "a\\\\b");
  EXPECT_EQ(DropDotComponents("."), "");
}

// A fresh folder under the system's temporary folder, removed again at the end.
class TempFolder {
 public:
  // TempFileName creates a file with a fresh name; that file is deleted and its name plus "d"
  // becomes the folder.
  TempFolder() {
    const std::string file = plat::TempFileName(plat::TempPath(), "nam");
    plat::RemoveFile(file);
    path_ = file + "d";
    plat::CreateDir(path_);
  }
  ~TempFolder() { RemoveTree(path_); }
  const std::string& path() const { return path_; }

 private:
  // Deepest first, since RemoveDir refuses a folder that still has contents.
  static void RemoveTree(const std::string& dir) {
    // Only what the tests below create: nested empty folders.
    for (const char* sub : {"\\a\\b", "\\a"}) plat::RemoveDir(dir + sub);
    plat::RemoveDir(dir);
  }
  std::string path_;
};

// Every missing level is made, both with and without the trailing backslash, and existing levels
// raise nothing.
TEST(CreateDirChain, CreatesEveryMissingLevel) {
  TempFolder tmp;
  ASSERT_TRUE(DirPathExists(tmp.path()));
  CreateDirChain(tmp.path() + "\\a\\b\\");
  EXPECT_TRUE(DirPathExists(tmp.path() + "\\a"));
  EXPECT_TRUE(DirPathExists(tmp.path() + "\\a\\b"));
  // Existing folders are fine.
  EXPECT_NO_THROW(CreateDirChain(tmp.path() + "\\a\\b"));
}

// Only the message text is checked, so any std::exception is accepted.
TEST(CreateDirChain, EmptyFolderRaisesUnableToCreate) {
  try {
    CreateDirChain("");
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
}

// The remembered folder starts empty and is filled in by the call. The generic lambda counts
// reports whatever they carry, and none are expected.
TEST(MakeTempFileName, CreatesAFileInTheRememberedFolder) {
  std::string remembered;
  int reports = 0;
  const std::string name = MakeTempFileName(remembered, [&](auto&&...) { ++reports; });
  EXPECT_EQ(reports, 0);
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(plat::FileExists(name));
  EXPECT_EQ(DirPart(name), AddTrailingBackslash(remembered));
  EXPECT_EQ(NamePart(name).substr(0, 3), "vlq");
  plat::RemoveFile(name);
}

// A remembered folder that does not exist is replaced by the system temporary folder, both in the
// result and in the remembered string.
TEST(TempDirectory, FallsBackToTheSystemFolder) {
  std::string remembered = "Q:\\no\\such\\folder";
  EXPECT_EQ(TempDirectory(remembered), plat::TempPath());
  EXPECT_EQ(remembered, plat::TempPath());
}

}  // namespace
}  // namespace vlq::test
