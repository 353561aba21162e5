// The posix stand-in's own parts: the drive mapping of Windows paths and injected volumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform.h"
#include "posix/volumes.h"
#include "test_folder.h"

namespace vlq::test {
namespace {

using plat::posix::FromNativePath;
using plat::posix::InjectedVolume;
using plat::posix::ToNativePath;

// Leaves the drive table and the current folder as they were found.
class PosixDrives : public ::testing::Test {
 protected:
  void SetUp() override { savedCwd_ = std::filesystem::current_path(); }
  // ClearVolumes drops drive mappings and injected volumes that tests add, and the folder goes
  // back to the saved one, because later tests resolve paths through both.
  void TearDown() override {
    plat::posix::ClearVolumes();
    std::filesystem::current_path(savedCwd_);
  }
  std::filesystem::path savedCwd_;
};

TEST_F(PosixDrives, WindowsPathsMapOntoTheTreeThroughDriveFolders) {
  TestFolder floppy_dir;
  const std::string floppy = ToNativePath(floppy_dir.path());
  plat::posix::MapDrive('a', floppy);
  // Every unmapped drive maps onto /, so /tmp is on C:, which makes A: a drive other than the
  // current one.
  std::filesystem::current_path("/tmp");
  struct Case {
    std::string windows, native;
  } cases[] = {
      {"C:\\work\\a.txt", "/work/a.txt"},
      {"c:\\work\\a.txt", "/work/a.txt"},
      {"D:\\", "/"},
      {"A:\\disk1.zip", floppy + "/disk1.zip"},
      {"A:\\sub\\", floppy + "/sub/"},
      {"a:\\", floppy + "/"},
      {"A:x.zip", floppy + "/x.zip"},  // drive-relative, current folder elsewhere
      {"C:rel\\x", "/tmp/rel/x"},      // drive-relative on the current drive
      {"\\rooted\\x", "/rooted/x"},    // the current drive's root
      {"relative\\x.txt", "relative/x.txt"},
      {"mixed/sep\\x", "mixed/sep/x"},
      {"\\\\server\\share\\f", "//server/share/f"},
      {"/already/native", "/already/native"},
      {"", ""},
  };
  // "A:x.zip" falls back to A:'s folder root because the current folder is on C:, while "C:rel\x"
  // resolves against /tmp.
  for (const Case& c : cases) EXPECT_EQ(ToNativePath(c.windows), c.native) << c.windows;

  // The reverse mapping puts paths under a mapped drive's folder on that drive and every other
  // absolute path on C:.
  EXPECT_EQ(FromNativePath("/work/a.txt"), "C:\\work\\a.txt");
  EXPECT_EQ(FromNativePath("/"), "C:\\");
  EXPECT_EQ(FromNativePath(floppy + "/disk1.zip"), "A:\\disk1.zip");
  EXPECT_EQ(FromNativePath(floppy), "A:\\");
  std::string floppy_windows = floppy;
  for (char& ch : floppy_windows) {
    if (ch == '/') ch = '\\';
  }
  // Drive folders are matched on whole path components, so a longer name sharing the prefix stays
  // on C:, spelled with backslashes.
  EXPECT_EQ(FromNativePath(floppy + "x/y"), "C:" + floppy_windows + "x\\y")
      << "a folder name that merely starts like the drive's folder is not on the drive";
  EXPECT_EQ(FromNativePath("rel/x"), "rel\\x");

  // Once C: is mapped elsewhere, native paths outside every mapped folder are reported on the next
  // free letter.
  plat::posix::MapDrive('C', floppy);
  EXPECT_EQ(FromNativePath("/work"), "D:\\work") << "with C: taken, the root goes to D:";
}

TEST_F(PosixDrives, CurrentFolderIsReportedOnTheDriveThatHoldsIt) {
  TestFolder dir;
  const std::string disk = ToNativePath(dir.path());
  std::filesystem::create_directories(disk + "/sub");
  plat::posix::MapDrive('B', disk);
  // Changing to a B: path moves the process's real current folder into the mapped folder, and
  // GetCurrentDir maps it back to B:.
  ASSERT_TRUE(plat::SetCurrentDir("B:\\sub"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(disk + "/sub"));
  EXPECT_EQ(plat::GetCurrentDir(), "B:\\sub");
  // A rooted path takes the current drive's root, so it lands in disk/root.txt and not in / of the
  // host.
  vlq::test::WriteFile("\\root.txt", "on B");  // rooted: B:'s root, not the tree's
  EXPECT_TRUE(std::filesystem::exists(disk + "/root.txt"));
  EXPECT_TRUE(plat::FileExists("B:root.txt") == false) << "B:root.txt is B:\\sub\\root.txt here";
  ASSERT_TRUE(plat::SetCurrentDir("C:\\tmp"));
  EXPECT_EQ(plat::GetCurrentDir(), "C:\\tmp");
  // With the current folder on C:, B:root.txt resolves against B:'s root, as A:x.zip did above, so
  // the file is now found.
  EXPECT_TRUE(plat::FileExists("B:root.txt"));
}

TEST_F(PosixDrives, UninjectedDrivesAreFixedVolumesOfTheirMount) {
  const plat::VolumeData c = plat::VolumeInfo("C:\\");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.label, "");
  EXPECT_EQ(plat::VolumeInfo("Q:\\").serial, c.serial) << "every drive maps to / by default";
  EXPECT_EQ(plat::DriveType("C:\\"), plat::kDriveFixed);
  EXPECT_EQ(plat::DriveType("\\\\server\\share\\"), plat::kDriveRemote);
  // A drive mapped onto a folder that does not exist reports no root directory, a failed volume
  // query and -1 free bytes.
  plat::posix::MapDrive('M', "/nonexistent/folder/for/vlq");
  EXPECT_EQ(plat::DriveType("M:\\"), plat::kDriveNoRootDir);
  EXPECT_FALSE(plat::VolumeInfo("M:\\").ok);
  EXPECT_EQ(plat::FreeBytes("M:\\"), -1);
}

TEST_F(PosixDrives, InjectedVolumesAnswerForTheirDriveAndSimulateDiskChanges) {
  TestFolder disk1, disk2;
  vlq::test::WriteFile(disk1 / "set.zip", "disk one");
  vlq::test::WriteFile(disk2 / "set.zip", "disk two");
  InjectedVolume volume;
  volume.folder = ToNativePath(disk1.path());
  volume.label = "PKBACK# 001";
  volume.serial = 0x1234ABCD;
  volume.type = plat::kDriveRemovable;
  volume.free_bytes = 1457664;
  volume.total_bytes = 1474560;
  // Injecting under a lowercase letter still answers for A:.
  plat::posix::InjectVolume('a', volume);

  plat::VolumeData read = plat::VolumeInfo("A:\\");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.label, "PKBACK# 001");
  EXPECT_EQ(read.serial, 0x1234ABCDu);
  EXPECT_EQ(plat::DriveType("a:\\"), plat::kDriveRemovable);
  EXPECT_EQ(plat::FreeBytes("A:\\"), 1457664);
  const plat::DiskSpace space = plat::DiskFreeSpace("A:\\");
  ASSERT_TRUE(space.ok);
  // Free space is reported in whole clusters, so the product is 1454080, just under the injected
  // 1457664.
  EXPECT_EQ(std::uint64_t{space.free_clusters} * space.sectors_per_cluster * space.bytes_per_sector, 1454080u)
      << "whole clusters only";
  EXPECT_EQ(vlq::test::ReadFile("A:\\set.zip"), "disk one");

  // The user swaps disks: new label, serial and contents.
  ASSERT_TRUE(plat::posix::SetVolumeLabel('A', "PKBACK# 002"));
  ASSERT_TRUE(plat::posix::SetVolumeSerial('A', 0x0BADF00D));
  // Changing label, serial and folder of the existing volume stands in for a disk swap without
  // injecting again.
  ASSERT_TRUE(plat::posix::SetVolumeFolder('A', ToNativePath(disk2.path())));
  read = plat::VolumeInfo("A:\\");
  EXPECT_EQ(read.label, "PKBACK# 002");
  EXPECT_EQ(read.serial, 0x0BADF00Du);
  EXPECT_EQ(vlq::test::ReadFile("A:\\set.zip"), "disk two");

  // Drive door open.
  ASSERT_TRUE(plat::posix::SetMediaPresent('A', false));
  EXPECT_FALSE(plat::VolumeInfo("A:\\").ok);
  // An absent medium fails volume queries with the not-ready error and free space with -1, but
  // keeps the drive's type.
  EXPECT_EQ(plat::LastError(), plat::kErrorNotReady);
  EXPECT_EQ(plat::FreeBytes("A:\\"), -1);
  EXPECT_FALSE(plat::DiskFreeSpace("A:\\").ok);
  EXPECT_EQ(plat::DriveType("A:\\"), plat::kDriveRemovable) << "an empty drive is still a drive";

  // Free space falls back to the folder's mount when not injected.
  ASSERT_TRUE(plat::posix::SetMediaPresent('A', true));
  // With no injected free bytes, the count comes from the mount of the volume's folder.
  ASSERT_TRUE(plat::posix::SetVolumeFreeBytes('A', std::nullopt));
  EXPECT_GT(plat::FreeBytes("A:\\"), 0);

  EXPECT_FALSE(plat::posix::SetVolumeLabel('B', "none")) << "B: has no injected volume";
  plat::posix::RemoveVolume('A');
  // Removing the volume returns A: to the default mapping: fixed, with an empty label.
  EXPECT_EQ(plat::DriveType("A:\\"), plat::kDriveFixed);
  EXPECT_EQ(plat::VolumeInfo("A:\\").label, "");
}

TEST_F(PosixDrives, LongLabelsAreCutAt256Bytes) {
  InjectedVolume volume;
  volume.label = std::string(300, 'L');
  plat::posix::InjectVolume('Z', volume);
  // A 300-byte label comes back as 256 bytes.
  EXPECT_EQ(plat::VolumeInfo("Z:\\").label.size(), 256u);
}

TEST(PosixErrors, AFullDiskEndsAWriteWithAShortCountNotAnException) {
  plat::File full = plat::File::OpenReadWrite("/dev/full");  // every write: no space left
  ASSERT_TRUE(full);
  const char bytes[100] = {};
  // Every write to /dev/full fails, so Write returns a count of 0 and sets the disk-full error
  // instead of throwing.
  EXPECT_EQ(full.Write(bytes, sizeof bytes), 0u);
  EXPECT_EQ(plat::LastError(), plat::kErrorDiskFull);
}

TEST(PosixErrors, MissingFilesAndMissingFoldersAreToldApart) {
  TestFolder dir;
  EXPECT_FALSE(plat::FileExists(dir / "none.txt"));
  EXPECT_EQ(plat::LastError(), plat::kErrorFileNotFound);
  // The parent folder "none" does not exist, so the error is path-not-found rather than
  // file-not-found.
  EXPECT_FALSE(plat::FileExists(dir / "none\\none.txt"));
  EXPECT_EQ(plat::LastError(), plat::kErrorPathNotFound);
  // A code the system does not know gives an empty message.
  EXPECT_EQ(plat::SystemErrorMessage(99999), "");
}

}  // namespace
}  // namespace vlq::test
