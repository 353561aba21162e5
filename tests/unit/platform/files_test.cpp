// Files, folders, attributes and times through the seam: the same expectations natively and on
// Windows, since portable code relies on them on both.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>

#include "posix/volumes.h"
#endif

#include <regex>
#include <string>

#include "platform.h"
#include "test_folder.h"

namespace vlq::test {
namespace {

using plat::File;

// The same byte cycle as the payload tests, as chars, so file offsets can be checked against
// substr.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The counts returned are the bytes really moved: a read running past the end returns what was
// there, then 0.
TEST(PlatformFile, ReadsAndWritesReportTheCountsActuallyMoved) {
  TestFolder dir;
  const std::string path = dir / "data.bin";
  const std::string bytes = Pattern(100000);
  {
    File f = File::CreateWrite(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f.Write(bytes.data(), 70000), 70000u);
    EXPECT_EQ(f.Write(bytes.data() + 70000, 30000), 30000u);
    // Tell reports the position after both writes, 70000 + 30000.
    EXPECT_EQ(f.Tell(), 100000);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    f.Close();  // a second close does nothing
  }
  File f = File::OpenRead(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f.Size(), 100000);
  std::string buffer(40000, '\0');
  EXPECT_EQ(f.Read(buffer.data(), 40000), 40000u);
  EXPECT_EQ(buffer, bytes.substr(0, 40000));
  EXPECT_EQ(f.Seek(90000), 90000);
  EXPECT_EQ(f.Read(buffer.data(), 40000), 10000u) << "a short read at the end of the file";
  EXPECT_EQ(buffer.substr(0, 10000), bytes.substr(90000));
  EXPECT_EQ(f.Read(buffer.data(), 40000), 0u) << "0 at the end";
  // End and Current seeks: 100000 - 5 = 99995, then 99995 + 2 = 99997.
  EXPECT_EQ(f.Seek(-5, plat::SeekOrigin::End), 99995);
  EXPECT_EQ(f.Seek(2, plat::SeekOrigin::Current), 99997);
  EXPECT_EQ(f.Seek(200000), 200000) << "past the end is allowed";
  EXPECT_EQ(f.Read(buffer.data(), 10), 0u);
  // A negative target fails with -1 and sets the last error.
  EXPECT_EQ(f.Seek(-1), -1);
  EXPECT_EQ(plat::LastError(), plat::kErrorNegativeSeek);
}

// WriteFile replaces earlier contents. A moved-from File is closed, and the new owner keeps the
// handle open.
TEST(PlatformFile, CreateWriteTruncatesAndMovesOwnership) {
  TestFolder dir;
  const std::string path = dir / "t.txt";
  WriteFile(path, "a longer first content");
  WriteFile(path, "short");
  EXPECT_EQ(ReadFile(path), "short");

  File a = File::OpenReadWrite(path);
  ASSERT_TRUE(a);
  File b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  // OpenReadWrite starts at offset 0, so "SH" overwrites the first two bytes of "short".
  EXPECT_EQ(b.Write("SH", 2), 2u);
  b.Close();
  EXPECT_EQ(ReadFile(path), "SHort") << "OpenReadWrite neither truncates nor appends";
}

// Failed opens return a closed File and set a Windows error code. Backslashes are used as
// separators on every platform.
TEST(PlatformFile, OpenFailuresGiveAClosedFileAndTheWindowsCode) {
  TestFolder dir;
  struct Case {
    std::string path;
    std::uint32_t code;
  } cases[] = {
      {dir / "missing.txt", plat::kErrorFileNotFound},
      {dir / "nofolder\\missing.txt", plat::kErrorPathNotFound},
      {dir.path(), plat::kErrorAccessDenied},  // a folder is not a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    File f = File::OpenRead(c.path);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(plat::LastError(), c.code);
  }
  // CreateWrite does not make the missing folder.
  File none = File::CreateWrite(dir / "nofolder\\new.txt");
  EXPECT_FALSE(none);
  EXPECT_EQ(plat::LastError(), plat::kErrorPathNotFound);
}

// Errors from the OS during I/O raise EInOutError, whose text is the standard text for its code. A
// default-constructed File throws on both Read and Write.
TEST(PlatformFile, OsFailuresOnReadAndWriteThrowEInOutError) {
  TestFolder dir;
  const std::string path = dir / "r.txt";
  WriteFile(path, "content");
  File reader = File::OpenRead(path);
  ASSERT_TRUE(reader);
  try {
    reader.Write("x", 1);  // the handle was not opened for writing
    FAIL() << "no exception";
  } catch (const plat::EInOutError& e) {
    EXPECT_NE(e.Code(), 0u);
    EXPECT_EQ(std::string(e.what()), plat::EInOutError::TextFor(e.Code()));
  }
  File closed;
  char byte;
  EXPECT_THROW(closed.Read(&byte, 1), plat::EInOutError);
  EXPECT_THROW(closed.Write(&byte, 1), plat::EInOutError);
}

// Known codes map to fixed texts and others to "I/O error" and the number; an explicit message
// replaces the text.
TEST(PlatformFile, InOutErrorTextsFollowTheRunTimeLibrary) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
      {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {112, "I/O error 112"},           {183, "I/O error 183"},
  };
  for (const auto& [code, text] : cases) {
    const plat::EInOutError e(code);
    EXPECT_EQ(e.Code(), code);
    EXPECT_STREQ(e.what(), text);
  }
  EXPECT_STREQ(plat::EInOutError(5, "custom").what(), "custom");
}

// Attributes set through the handle: a file this handle made new (whose mode
// is taken from the creation mask, not looked up) and one it truncated end
// with the same attributes, and a file made new with normal attributes keeps
// the mode any new file gets.
TEST(PlatformAttributes, SetThroughTheHandleOfANewOrTruncatedFile) {
  // Each case writes three bytes, closes with the attributes, and checks the read-only bit and the
  // contents. The new-* cases start missing; the old-* cases hold older contents.
  TestFolder dir;
  const struct {
    const char* name;
    bool existed;
    std::uint32_t attributes;
  } cases[] = {
      {"new-ro", false, plat::faReadOnly | plat::faArchive},
      {"new-normal", false, plat::faArchive | plat::faHidden},
      {"old-ro", true, plat::faReadOnly | plat::faArchive},
      {"old-normal", true, plat::faArchive | plat::faHidden},
  };
  // An empty file made the ordinary way shows the mode a new file gets from the creation mask.
  const std::string reference = dir / "reference";
  WriteFile(reference, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.existed) WriteFile(path, "old contents");
    File f = File::CreateWrite(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f.Write("new", 3), 3u);
    EXPECT_TRUE(f.CloseAndSetAttributes(path, c.attributes));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(plat::FileGetAttr(path) & plat::faReadOnly, c.attributes & plat::faReadOnly);
    EXPECT_EQ(ReadFile(path), "new");
#ifndef _WIN32
    struct stat mine {
    }, made{};
    ASSERT_EQ(::stat(plat::posix::ToNativePath(path).c_str(), &mine), 0);
    ASSERT_EQ(::stat(plat::posix::ToNativePath(reference).c_str(), &made), 0);
    // Read-only expects the reference mode with every write bit cleared, so 0644 becomes 0444;
    // otherwise the reference mode is unchanged.
    const mode_t expected = (c.attributes & plat::faReadOnly) != 0
                                ? made.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)
                                : made.st_mode;
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
    EXPECT_EQ(mine.st_mode & 07777, expected & 07777);
#endif
    // Read-only is cleared again; a read-only file refuses RemoveFile, as the next test shows.
    ASSERT_TRUE(plat::FileSetAttr(path, plat::faArchive));
  }
}

// A read-only file cannot be opened for writing, truncated or removed, and its contents survive.
// Clearing the bit allows removal, after which setting attributes fails.
TEST(PlatformAttributes, ReadOnlyIsKeptAndRefusesWritingAndDeleting) {
  TestFolder dir;
  const std::string path = dir / "ro.txt";
  WriteFile(path, "keep");
  EXPECT_EQ(plat::FileGetAttr(path) & (plat::faDirectory | plat::faReadOnly), 0u);
  EXPECT_EQ(plat::FileGetAttr(dir.path()) & plat::faDirectory, plat::faDirectory);
  // A missing file gives kInvalidAttributes rather than 0.
  EXPECT_EQ(plat::FileGetAttr(dir / "missing"), plat::kInvalidAttributes);

  ASSERT_TRUE(plat::FileSetAttr(path, plat::faReadOnly | plat::faArchive));
  EXPECT_EQ(plat::FileGetAttr(path) & plat::faReadOnly, plat::faReadOnly);
  EXPECT_FALSE(File::CreateWrite(path));
  EXPECT_EQ(plat::LastError(), plat::kErrorAccessDenied);
  EXPECT_FALSE(File::OpenReadWrite(path));
  EXPECT_FALSE(plat::RemoveFile(path));
  EXPECT_EQ(plat::LastError(), plat::kErrorAccessDenied);
  EXPECT_EQ(ReadFile(path), "keep");

  ASSERT_TRUE(plat::FileSetAttr(path, plat::faArchive));
  EXPECT_EQ(plat::FileGetAttr(path) & plat::faReadOnly, 0u);
  EXPECT_TRUE(plat::RemoveFile(path));
  EXPECT_FALSE(plat::FileExists(path));
  EXPECT_FALSE(plat::FileSetAttr(path, plat::faArchive));
}

// Valid values must come back exactly, both through the name and through an open handle.
TEST(PlatformTimes, DosDateTimesRoundTripThroughTheFile) {
  TestFolder dir;
  const std::string path = dir / "dated.txt";
  WriteFile(path, "x");
  // (year, month, day, hour, minute, second) packed as DOS date-times.
  auto dos = [](int y, int mo, int d, int h, int mi, int s) {
    // The year since 1980 goes in bits 25 and up, the month at 21, the day at 16, the hour at 11
    // and the minute at 5. The seconds are halved into the low five bits.
    return (static_cast<std::uint32_t>(y - 1980) << 25) | (static_cast<std::uint32_t>(mo) << 21) |
           (static_cast<std::uint32_t>(d) << 16) | (static_cast<std::uint32_t>(h) << 11) |
           (static_cast<std::uint32_t>(mi) << 5) | static_cast<std::uint32_t>(s / 2);
  };
  const std::uint32_t dates[] = {
      dos(1980, 1, 1, 0, 0, 0),   dos(1999, 12, 31, 23, 59, 58), dos(2000, 2, 29, 12, 30, 2),
      dos(2024, 7, 15, 8, 5, 44), dos(2037, 1, 19, 3, 14, 6),
  };
  for (std::uint32_t value : dates) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(plat::FileSetDate(path, value));
    EXPECT_EQ(plat::FileGetDate(path), value);
    File f = File::OpenReadWrite(path);
    // XOR 0x20 flips bit 5, the lowest minute bit, so 30 minutes becomes 31.
    ASSERT_TRUE(f.SetDate(value ^ 0x20));  // another minute, through the handle
    f.Close();
    EXPECT_EQ(plat::FileGetDate(path), value ^ 0x20);
  }
  // Out-of-range fields are refused both by the check and by FileSetDate. ORing 30 into the low
  // field makes the halved seconds 60.
  const std::uint32_t invalid[] = {
      0,                              // month 0, day 0
      dos(2001, 13, 1, 0, 0, 0),      // month 13
      dos(2001, 2, 29, 0, 0, 0),      // not a leap year
      dos(2001, 4, 31, 0, 0, 0),      // April has 30 days
      dos(2001, 1, 1, 24, 0, 0),      // hour 24
      dos(2001, 1, 1, 0, 60, 0),      // minute 60
      dos(2001, 1, 1, 0, 0, 0) | 30,  // seconds 60
  };
  for (std::uint32_t value : invalid) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(plat::IsValidDosDateTime(value));
    EXPECT_FALSE(plat::FileSetDate(path, value));
  }
  // A missing file gives false on set and no value on get.
  EXPECT_FALSE(plat::FileSetDate(dir / "missing.txt", dos(2001, 1, 1, 0, 0, 0)));
  EXPECT_EQ(plat::FileGetDate(dir / "missing.txt"), std::nullopt);
}

// The file's stamp must lie between two readings of the clock taken around its creation.
TEST(PlatformTimes, NowMatchesTheTimeANewFileGets) {
  TestFolder dir;
  const std::uint32_t before = plat::NowDosDateTime();
  WriteFile(dir / "new.txt", "x");
  const std::uint32_t after = plat::NowDosDateTime();
  ASSERT_TRUE(plat::IsValidDosDateTime(before));
  const auto stamp = plat::FileGetDate(dir / "new.txt");
  ASSERT_TRUE(stamp);
  // DOS date-times order like numbers; the file's 2-second step may round below "before".
  EXPECT_LE(before & ~0x1Fu, *stamp & ~0x1Fu);
  EXPECT_LE(*stamp, after);
}

// Folder calls follow the Windows rules: a trailing backslash is accepted, CreateDir makes one
// level only, and a folder with contents cannot be removed.
TEST(PlatformFolders, CreateRemoveAndExistenceFollowWindows) {
  TestFolder dir;
  const std::string sub = dir / "sub";
  EXPECT_FALSE(plat::DirectoryExists(sub));
  ASSERT_TRUE(plat::CreateDir(sub));
  EXPECT_TRUE(plat::DirectoryExists(sub));
  EXPECT_TRUE(plat::DirectoryExists(sub + "\\"));
  EXPECT_FALSE(plat::FileExists(sub)) << "a folder is not a file";

  EXPECT_FALSE(plat::CreateDir(sub));
  EXPECT_EQ(plat::LastError(), plat::kErrorAlreadyExists);
  EXPECT_FALSE(plat::CreateDir(dir / "a\\b"));
  EXPECT_EQ(plat::LastError(), plat::kErrorPathNotFound) << "one level only: the parent must exist";

  WriteFile(sub + "\\f.txt", "f");
  EXPECT_TRUE(plat::FileExists(sub + "\\f.txt"));
  EXPECT_FALSE(plat::DirectoryExists(sub + "\\f.txt"));
  EXPECT_FALSE(plat::RemoveDir(sub));
  EXPECT_EQ(plat::LastError(), plat::kErrorDirNotEmpty);
  EXPECT_FALSE(plat::RemoveFile(sub)) << "RemoveFile does not remove folders";
  EXPECT_TRUE(plat::RemoveFile(sub + "\\f.txt"));
  EXPECT_FALSE(plat::RemoveFile(sub + "\\f.txt"));
  EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
  EXPECT_TRUE(plat::RemoveDir(sub));
  EXPECT_FALSE(plat::DirectoryExists(sub));
}

// With true as its third argument, CopyFileTo refuses an existing target with kErrorFileExists;
// with false it overwrites. The copy keeps the source time, and RenameFile does not replace an
// existing target.
TEST(PlatformFolders, CopyAndRenameRespectExistingTargets) {
  TestFolder dir;
  const std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
  WriteFile(a, "first");
  ASSERT_TRUE(plat::FileSetDate(a, 0x4A2F6000u));  // 2017-01-15 12:00:00
  ASSERT_TRUE(plat::CopyFileTo(a, b, true));
  EXPECT_EQ(ReadFile(b), "first");
  EXPECT_EQ(plat::FileGetDate(b), 0x4A2F6000u) << "the copy keeps the time";

  WriteFile(a, "second");
  EXPECT_FALSE(plat::CopyFileTo(a, b, true));
  EXPECT_EQ(plat::LastError(), plat::kErrorFileExists);
  EXPECT_EQ(ReadFile(b), "first");
  EXPECT_TRUE(plat::CopyFileTo(a, b, false));
  EXPECT_EQ(ReadFile(b), "second");
  EXPECT_FALSE(plat::CopyFileTo(dir / "missing", c, false));
  EXPECT_FALSE(plat::FileExists(c));

  EXPECT_FALSE(plat::RenameFile(a, b)) << "an existing target is not replaced";
  EXPECT_TRUE(plat::RenameFile(a, c));
  EXPECT_FALSE(plat::FileExists(a));
  EXPECT_EQ(ReadFile(c), "second");
}

// The current folder is changed and then restored. Relative names, including ones starting with
// "..", resolve against it.
TEST(PlatformFolders, CurrentFolderRoundTripsAndResolvesRelativeNames) {
  TestFolder dir;
  const std::string saved = plat::GetCurrentDir();
  ASSERT_TRUE(plat::CreateDir(dir / "cwd"));
  ASSERT_TRUE(plat::SetCurrentDir(dir / "cwd"));
  const std::string current = plat::GetCurrentDir();
  // Only a drive root, three characters such as C:\\, may end in a backslash.
  EXPECT_EQ(current.back() == '\\', current.size() == 3) << "no trailing backslash except at a root";
  EXPECT_TRUE(plat::SetCurrentDir(current));
  EXPECT_EQ(plat::GetCurrentDir(), current);
  WriteFile("rel.txt", "relative");
  EXPECT_EQ(ReadFile(dir / "cwd\\rel.txt"), "relative");
  EXPECT_TRUE(plat::FileExists("..\\cwd\\rel.txt"));
  EXPECT_FALSE(plat::SetCurrentDir(dir / "missing"));
  ASSERT_TRUE(plat::SetCurrentDir(saved));
  EXPECT_EQ(plat::GetCurrentDir(), saved);
}

// The system temporary folder ends in a backslash, and each TempFileName call creates a new empty
// file.
TEST(PlatformTemp, TempFileNamesAreNewEmptyFilesWithTheSystemPattern) {
  const std::string temp = plat::TempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(plat::DirectoryExists(temp));

  TestFolder dir;
  const std::string first = plat::TempFileName(dir.path(), "vlqtemp");
  const std::string second = plat::TempFileName(dir.path(), "vlqtemp");
  // Although the prefix passed is "vlqtemp", the expected names start with just "vlq", then one to
  // four hex digits and ".tmp".
  const std::regex shape(R"(vlq[0-9A-F]{1,4}\.tmp)", std::regex::icase);
  for (const std::string& name : {first, second}) {
    SCOPED_TRACE(name);
    // The name must begin with the folder followed by one backslash.
    ASSERT_EQ(name.compare(0, dir.path().size() + 1, dir.path() + "\\"), 0);
    EXPECT_TRUE(std::regex_match(name.substr(dir.path().size() + 1), shape));
    EXPECT_TRUE(plat::FileExists(name));
    EXPECT_EQ(ReadFile(name), "");
  }
  EXPECT_NE(first, second);
  // A missing folder yields an empty name.
  EXPECT_EQ(plat::TempFileName(dir / "missing", "vlq"), "");
}

}  // namespace
}  // namespace vlq::test
