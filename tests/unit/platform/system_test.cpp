// Volumes, text conversion, clock, hooks and global memory: behaviour both sides share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "test_folder.h"

namespace vlq::test {
namespace {

std::string RootOf(const std::string& path) {
  // Assumes a drive-letter path; the callers check the colon before using the result.
  return path.substr(0, 3);
}  // "X:\"

TEST(PlatformVolumes, TheTemporaryFoldersDriveIsAReadableFixedVolume) {
  const std::string root = RootOf(plat::TempPath());
  ASSERT_EQ(root[1], ':');
  const plat::VolumeData volume = plat::VolumeInfo(root);
  EXPECT_TRUE(volume.ok);
  EXPECT_LE(volume.label.size(), 256u);
  EXPECT_EQ(plat::DriveType(root), plat::kDriveFixed);
  EXPECT_GT(plat::FreeBytes(root), 0);
  const plat::DiskSpace space = plat::DiskFreeSpace(root);
  ASSERT_TRUE(space.ok);
  EXPECT_GT(space.bytes_per_sector, 0u);
  EXPECT_GT(space.sectors_per_cluster, 0u);
  EXPECT_LE(space.free_clusters, space.total_clusters);
  // An empty root names no drive and reports no root directory.
  EXPECT_EQ(plat::DriveType(""), plat::kDriveNoRootDir);
}

TEST(PlatformVolumes, ErrorModeReturnsThePreviousMode) {
  // Each call returns the mode set before it: the first saves the original, the second returns the
  // mode the first set, and restoring the original returns the combined mode.
  const std::uint32_t original = plat::SetErrorMode(plat::kSemFailCriticalErrors);
  EXPECT_EQ(plat::SetErrorMode(plat::kSemFailCriticalErrors | plat::kSemNoOpenFileErrorBox) &
                plat::kSemFailCriticalErrors,
            plat::kSemFailCriticalErrors);
  EXPECT_EQ(plat::SetErrorMode(original) & plat::kSemNoOpenFileErrorBox, plat::kSemNoOpenFileErrorBox);
}

TEST(PlatformText, OemToAnsiConvertsCodePage437To1252) {
  struct Case {
    unsigned char oem, ansi;
    const char* what;
  } cases[] = {
      {0x41, 0x41, "ASCII stays"},
      {0x81, 0xFC, "u umlaut"},
      {0x9B, 0xA2, "cent sign"},
      {0x8E, 0xC4, "A umlaut"},
      {0xE1, 0xDF, "sharp s"},
      {0x9C, 0xA3, "pound sign"},
      {0xA5, 0xD1, "N tilde"},
      {0xF8, 0xB0, "degree sign"},
      {0xFD, 0xB2, "superscript two"},
      {0xFF, 0xA0, "no-break space"},
      {0xB3, 0xA6, "box vertical: broken bar"},
      {0xC4, 0x2D, "box horizontal: hyphen"},
      {0xDA, 0x2B, "box corner: plus"},
      {0xE0, 0x61, "alpha: a"},
      {0xEC, 0x38, "infinity: 8"},
      {0x1B, 0x1B, "control byte stays"},
  };
  std::string oem, expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plat::OemToAnsi(std::string(1, static_cast<char>(c.oem))),
              std::string(1, static_cast<char>(c.ansi)));
    oem += static_cast<char>(c.oem);
    expected += static_cast<char>(c.ansi);
  }
  EXPECT_EQ(plat::OemToAnsi(oem), expected) << "a whole string converts byte for byte";
  // The conversion goes by length, not by C string, so an embedded NUL survives and the bytes
  // after it stay.
  EXPECT_EQ(plat::OemToAnsi(std::string("a\0b", 3)), std::string("a\0b", 3)) << "NUL bytes stay";
  EXPECT_EQ(plat::OemToAnsi(""), "");
}

TEST(PlatformClock, TickCountAdvancesAcrossASleep) {
  const std::uint32_t start = plat::TickCount();
  plat::SleepMs(30);
  // 15 ms is below the 30 ms slept to allow for a coarse tick, and the 60000 bound catches a
  // wrapped or garbage difference.
  const std::uint32_t elapsed = plat::TickCount() - start;  // unsigned: correct across the wrap
  EXPECT_GE(elapsed, 15u);
  EXPECT_LT(elapsed, 60000u);
}

TEST(PlatformHooks, ProcessMessagesCallsTheHookUntilItIsRemoved) {
  int calls = 0;
  const auto previous = plat::SetProcessMessagesHook([&] { ++calls; });
  plat::ProcessMessages();
  plat::ProcessMessages();
  EXPECT_EQ(calls, 2);
  // A hook may replace itself while it runs.
  plat::SetProcessMessagesHook([&] {
    ++calls;
    plat::SetProcessMessagesHook({});
  });
  plat::ProcessMessages();
  plat::ProcessMessages();
  EXPECT_EQ(calls, 3);
  plat::SetProcessMessagesHook(previous);
}

TEST(PlatformHooks, MessageBoxHookSeesTheRequestAndGivesTheAnswer) {
  struct Seen {
    std::string text, caption;
    plat::MessageKind kind;
  };
  std::vector<Seen> seen;
  const auto previous = plat::SetMessageBoxHook(
      [&](const std::string& text, const std::string& caption, plat::MessageKind kind) {
        seen.push_back({text, caption, kind});
        // The hook's return value is the user's answer, so ShowMessageBox gives true only for the
        // RetryCancel request.
        return kind == plat::MessageKind::RetryCancel;
      });
  EXPECT_TRUE(plat::ShowMessageBox("A:\\is not accessible.\r\n\r\nThe device is not ready.", "Setup",
                                   plat::MessageKind::RetryCancel));
  EXPECT_FALSE(plat::ShowMessageBox("Exit?", "Setup", plat::MessageKind::YesNo));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "A:\\is not accessible.\r\n\r\nThe device is not ready.");
  EXPECT_EQ(seen[0].caption, "Setup");
  EXPECT_EQ(seen[0].kind, plat::MessageKind::RetryCancel);
  EXPECT_EQ(seen[1].kind, plat::MessageKind::YesNo);
  // Setting a hook returns the one it replaces, which is the lambda installed above.
  auto mine = plat::SetMessageBoxHook(previous);
  EXPECT_TRUE(static_cast<bool>(mine));
}

TEST(PlatformErrors, SystemMessagesAreSingleLinesPerCode) {
  // The wording is the system's (Wine words some differently from Windows); the shape is ours.
  const std::uint32_t codes[] = {plat::kErrorFileNotFound, plat::kErrorPathNotFound, plat::kErrorAccessDenied,
                                 plat::kErrorNotReady, plat::kErrorDiskFull};
  std::vector<std::string> texts;
  // Each message must be non-empty, a single line with no CR or LF, and different from those of
  // the codes before it.
  for (std::uint32_t code : codes) {
    SCOPED_TRACE(code);
    const std::string text = plat::SystemErrorMessage(code);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    for (const std::string& other : texts) EXPECT_NE(text, other);
    texts.push_back(text);
  }
  plat::SetLastError(plat::kErrorDiskFull);
  EXPECT_EQ(plat::LastError(), plat::kErrorDiskFull);
}

TEST(PlatformGlobalBlock, BlocksAreZeroedMovableAndFailureIsReported) {
  plat::GlobalBlock block = plat::GlobalBlock::Allocate(770412);
  ASSERT_TRUE(block.ok());
  ASSERT_NE(block.data(), nullptr);
  EXPECT_EQ(block.size(), 770412u);
  bool zero = true;
  for (std::size_t i = 0; i < block.size(); ++i) zero = zero && block.data()[i] == 0;
  EXPECT_TRUE(zero);
  block.data()[770411] = 0x5A;

  // Moving leaves the source empty, with no data and size 0, while the moved-to block keeps the
  // last byte written.
  plat::GlobalBlock moved = std::move(block);
  EXPECT_FALSE(block.ok());
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(block.size(), 0u);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved.data()[770411], 0x5A);
  moved.Reset();
  EXPECT_FALSE(moved.ok());

  // A zero-byte request succeeds, so ok() means the allocation did not fail, not that the block
  // has bytes.
  const plat::GlobalBlock empty = plat::GlobalBlock::Allocate(0);
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.size(), 0u);

  // 2^47 bytes on 64-bit, or 4096 below the largest size_t on 32-bit, cannot be allocated, so the
  // failure path and its out-of-memory error can be checked.
  const std::size_t impossible = sizeof(void*) == 8 ? (std::size_t{1} << 47) : ~std::size_t{0} - 4096;
  const plat::GlobalBlock failed = plat::GlobalBlock::Allocate(impossible);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.data(), nullptr);
  EXPECT_EQ(plat::LastError(), plat::kErrorNotEnoughMemory);
}

TEST(PlatformModule, ModulePathNamesTheRunningProgram) {
  const std::string path = plat::ModulePath();
  EXPECT_TRUE(plat::FileExists(path)) << path;
}

}  // namespace
}  // namespace vlq::test
