// Volume reading against injected drives: removable disks, remote drives,
// empty drives, and free space beyond 32 bits.
#include <gtest/gtest.h>

#include "platform.h"
#include "posix/volumes.h"
#include "vlqDiskMan.h"

namespace vlq::test {
namespace {

class InjectedDrives : public ::testing::Test {
 protected:
  // Clearing the injected volumes and the message box hook keeps one test's drives and answers out
  // of the next.
  void TearDown() override {
    plat::posix::ClearVolumes();
    plat::SetMessageBoxHook(nullptr);
  }
  static void Inject(char drive, plat::TDriveType type, const std::string& label,
                     std::optional<int64_t> freeBytes) {
    plat::posix::InjectedVolume v;
    v.folder = "/tmp";
    v.label = label;
    // The serial comes from the drive letter, so each drive differs; 'A' gives 0xCAFE0041.
    v.serial = 0xCAFE0000u + static_cast<uint32_t>(drive);
    v.type = type;
    v.free_bytes = freeBytes;
    // Every drive reports 64 GiB in total, which the free-space test checks.
    v.total_bytes = int64_t{64} << 30;
    plat::posix::InjectVolume(drive, v);
  }
};

TEST_F(InjectedDrives, ReadsLabelSerialTypeAndDiskNumber) {
  Inject('A', plat::kDriveRemovable, "PKBACK# 004", int64_t{1} << 20);
  TDiskManager disk;
  EXPECT_TRUE(disk.SetDrive("a:"));
  EXPECT_EQ(disk.Label(), "PKBACK# 004");
  // The number 4 is read from the label; the lower-case "a:" still reaches drive 'A'.
  EXPECT_EQ(disk.DiskNumber(), 4);
  EXPECT_EQ(disk.Serial(), 0xCAFE0000u + 'A');
  EXPECT_EQ(disk.DriveType(), plat::kDriveRemovable);
  EXPECT_EQ(disk.FreeBytes(), uint64_t{1} << 20);
}

TEST_F(InjectedDrives, FreeSpaceBeyondFourGigabytesDoesNotWrap) {
  // 5 GiB is beyond what 32 bits can hold, so a wrapped value would differ.
  const int64_t five = int64_t{5} << 30;
  Inject('E', plat::kDriveRemovable, "", five);
  TDiskManager disk;
  ASSERT_TRUE(disk.SetDrive("E:"));
  EXPECT_EQ(disk.FreeBytes(), static_cast<uint64_t>(five));
  EXPECT_EQ(disk.FreeSpace().TotalBytes, uint64_t{64} << 30);
}

TEST_F(InjectedDrives, RemoteDriveKeepsThePreviousFreeSpace) {
  Inject('A', plat::kDriveRemovable, "", int64_t{3} << 20);
  Inject('N', plat::kDriveRemote, "", int64_t{9} << 20);
  TDiskManager disk;
  disk.SetDrive("A:");
  disk.SetDrive("N:");
  EXPECT_EQ(disk.DriveType(), plat::kDriveRemote);
  // The remote drive's 9 MiB is not taken; the 3 MiB read from A: stays.
  EXPECT_EQ(disk.FreeBytes(), uint64_t{3} << 20);
}

TEST_F(InjectedDrives, EmptyDriveAsksUntilCancelled) {
  Inject('A', plat::kDriveRemovable, "", int64_t{1} << 20);
  plat::posix::SetMediaPresent('A', false);
  int prompts = 0;
  plat::SetMessageBoxHook([&](const std::string& text, const std::string&, plat::MessageKind) {
    ++prompts;
    // The first 24 characters are the upper-case drive with a backslash, the sentence, CR LF and
    // the next CR.
    EXPECT_EQ(text.substr(0, 24), "A:\\is not accessible.\r\n\r");
    if (prompts == 2) plat::posix::SetMediaPresent('A', true);  // the user inserts the disk, then Retry
    // Returning true means Retry. Prompts 1 and 2 retry, and the media arrives at prompt 2, so the
    // third read succeeds with exactly two prompts.
    return prompts <= 2;
  });
  TDiskManager disk;
  EXPECT_TRUE(disk.SetDrive("A:"));
  EXPECT_EQ(prompts, 2);

  plat::posix::SetMediaPresent('A', false);
  // The next prompt makes the count 11, which the hook answers with false, so ReadVolume gives up
  // after one prompt.
  prompts = 10;  // answers Cancel from now on
  EXPECT_FALSE(disk.ReadVolume());
  EXPECT_EQ(prompts, 11);
}

}  // namespace
}  // namespace vlq::test
