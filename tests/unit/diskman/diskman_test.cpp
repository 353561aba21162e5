// The disk manager's label parsing and prompt text, and the message table.
#include <gtest/gtest.h>

#include "Err_Msgs.h"
#include "platform.h"
#include "vlqDiskMan.h"

namespace vlq::test {
namespace {

// A number counts only when "PKBACK# " with its space is followed by digits to the end of the
// label, and the last marker wins. No digits, a trailing non-digit, a missing space or a value
// above the int32 range (99999999999 is more than 2147483647) all give 0.
TEST(DiskNumberFromLabel, ReadsTheNumberAfterTheLastMarker) {
  const struct {
    const char* label;
    int32_t number;
  } cases[] = {
      {"PKBACK# 001", 1}, {"PKBACK# 012", 12},
      {"DATA", 0},        {"PKBACK# ", 0},
      {"PKBACK# 1x", 0},  {"", 0},
      {"X PKBACK# 7", 7}, {"PKBACK# 2PKBACK# 3", 3},
      {"PKBACK#001", 0},  {"PKBACK# 99999999999", 0},
  };
  // The label is streamed with each failure, so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(TDiskManager::DiskNumberFromLabel(c.label), c.number) << c.label;
}

TEST(DiskRetryPrompt, NamesTheDriveInUpperCase) {
  // The whole path is upper-cased; "a:" gets a backslash added, while a path already ending in one
  // gets none.
  EXPECT_EQ(TDiskManager::RetryPromptText("a:", "The device is not ready."),
            "A:\\is not accessible.\r\n\r\nThe device is not ready.");
  EXPECT_EQ(TDiskManager::RetryPromptText("\\\\srv\\share\\", "x"),
            "\\\\SRV\\SHARE\\is not accessible.\r\n\r\nx");
}

TEST(DiskRetryPrompt, ShowsRetryCancelWithTheSystemMessage) {
  std::string text, caption;
  plat::MessageKind kind{};
  // The previous hook is kept and put back afterwards, so later tests see the hook they had.
  auto previous =
      plat::SetMessageBoxHook([&](const std::string& t, const std::string& c, plat::MessageKind k) {
        text = t, caption = c, kind = k;
        return true;
      });
  TDiskManager disk;
  // The prompt text takes the system's message for the last error, so the error is set before the
  // call.
  plat::SetLastError(plat::kErrorNotReady);
  EXPECT_TRUE(disk.DiskRetryPrompt("q:"));
  plat::SetMessageBoxHook(previous);
  EXPECT_EQ(kind, plat::MessageKind::RetryCancel);
  EXPECT_EQ(text, "Q:\\is not accessible.\r\n\r\n" + plat::SystemErrorMessage(plat::kErrorNotReady));
  EXPECT_EQ(caption, "diskman_test");
}

TEST(ErrorText, CarriesEveryCodeWithItsText) {
  size_t count = 0;
  const TErrorMessage* table = ErrorTable(&count);
  // The table holds 101 codes, and each must give its own text through ErrorText. Codes outside
  // it, 0 and 25101 here, give an empty string.
  EXPECT_EQ(count, 101u);
  for (size_t i = 0; i < count; ++i) EXPECT_STREQ(ErrorText(table[i].Code), table[i].Text);
  EXPECT_STREQ(ErrorText(ecInconsistentLocal), "Inconsistant local header");
  EXPECT_STREQ(ErrorText(ecNoLabelOrSerial), "Disks contains neither label nor serial numbers to compare");
  EXPECT_STREQ(ErrorText(25232), "Flat ScrollBar requires COMCTL32.dll version 4.71 or above.");
  EXPECT_STREQ(ErrorText(0), "");
  EXPECT_STREQ(ErrorText(25101), "");
}

TEST(ErrorText, AbortReplacesEveryCode) {
  // With the abort flag set, any code becomes ecUserAborted. E_RAISE keeps its code and returns
  // that code's text from what().
  EXPECT_EQ(EffectiveErrorCode(ecBadBlock, false), ecBadBlock);
  EXPECT_EQ(EffectiveErrorCode(ecBadBlock, true), ecUserAborted);
  const E_RAISE e(ecSeekError);
  EXPECT_EQ(e.Code(), ecSeekError);
  EXPECT_STREQ(e.what(), "Seek error");
}

}  // namespace
}  // namespace vlq::test
