// The disk manager over the real system calls (run under Wine): what it reads
// must be what the system says, every query leaves the error mode as it
// found it, and a drive that cannot be read gets the Retry/Cancel box with
// the system's own message.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "vlqDiskMan.h"

namespace vlq::test {
namespace {

// A drive letter the system does not know, or 0.
char UnusedDrive() {
  const DWORD used = ::GetLogicalDrives();
  for (char d = 'Q'; d <= 'Y'; ++d)
    if ((used & (1u << (d - 'A'))) == 0) return d;
  return 0;
}

TEST(DiskManagerWin, ReadsWhatTheSystemReportsForTheSystemDrive) {
  TDiskManager disk;
  ASSERT_TRUE(disk.SetDrive("c:"));
  char label[MAX_PATH + 1] = {};
  DWORD serial = 0, maxComponent = 0, flags = 0;
  ASSERT_TRUE(
      ::GetVolumeInformationA("C:\\", label, sizeof label, &serial, &maxComponent, &flags, nullptr, 0));
  ULARGE_INTEGER available, total, free;
  ASSERT_TRUE(::GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
  EXPECT_EQ(disk.Label(), label);
  EXPECT_EQ(disk.Serial(), serial);
  EXPECT_EQ(disk.DriveType(), static_cast<plat::TDriveType>(::GetDriveTypeA("C:\\")));
  // Free space moves while other tests write; the total does not.
  EXPECT_EQ(disk.FreeSpace().TotalBytes, total.QuadPart);
  EXPECT_GT(disk.FreeBytes(), 0u);
}

TEST(DiskManagerWin, EveryQueryRestoresTheErrorMode) {
  const UINT mine = SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX;
  const UINT before = ::SetErrorMode(mine);
  TDiskManager disk;
  disk.SetDrive("C:");
  EXPECT_EQ(::SetErrorMode(mine), mine);
  if (const char d = UnusedDrive()) {
    plat::SetMessageBoxHook([](const std::string&, const std::string&, plat::MessageKind) { return false; });
    EXPECT_FALSE(disk.SetDrive(std::string(1, d) + ":"));
    plat::SetMessageBoxHook(nullptr);
    EXPECT_EQ(::SetErrorMode(mine), mine);
  }
  ::SetErrorMode(before);
}

TEST(DiskManagerWin, UnreadableDriveOffersRetryWithTheSystemMessage) {
  const char d = UnusedDrive();
  if (d == 0) GTEST_SKIP() << "every drive letter is in use";
  const std::string drive = std::string(1, static_cast<char>(d - 'A' + 'a')) + ":";
  std::vector<std::string> texts;
  plat::SetMessageBoxHook([&](const std::string& text, const std::string&, plat::MessageKind kind) {
    EXPECT_EQ(kind, plat::MessageKind::RetryCancel);
    texts.push_back(text);
    return texts.size() == 1;  // Retry, then Cancel
  });
  TDiskManager disk;
  EXPECT_FALSE(disk.SetDrive(drive));
  plat::SetMessageBoxHook(nullptr);
  ASSERT_EQ(texts.size(), 2u);
  // What the system says about the drive, as the query left it.
  char label[MAX_PATH + 1];
  DWORD serial, maxComponent, flags;
  const std::string root = std::string(1, d) + ":\\";
  ASSERT_FALSE(
      ::GetVolumeInformationA(root.c_str(), label, sizeof label, &serial, &maxComponent, &flags, nullptr, 0));
  const std::string message = plat::SystemErrorMessage(::GetLastError());
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(texts[0], root + "is not accessible.\r\n\r\n" + message);
  EXPECT_EQ(texts[1], texts[0]);
}

}  // namespace
}  // namespace vlq::test
