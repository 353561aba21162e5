// The sharing of an archive's entries among the workers of a parallel run.
#include "plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlqunzip {
namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

TEST(PlanTest, OutputKeysCountRunsOfSeparatorsOnceAndApplyThePlatformsEquivalences) {
  EXPECT_EQ(PathKey("C:\\out\\\\a\\\\\\b.txt"), "C:\\out\\a\\b.txt");
  EXPECT_EQ(PathKey("C:\\out\\folder\\"), "C:\\out\\folder");
  EXPECT_EQ(PathKey("\\\\srv\\share\\a"), "\\\\srv\\share\\a");
  EXPECT_EQ(PathKey("C:\\out\\Mixed.TXT", Upper), "C:\\OUT\\MIXED.TXT");
}

// Entries whose outputs meet are written by one worker in archive order; any
// other entries (each too large here to share a run with its neighbours) are
// groups of their own.
TEST(PlanTest, EntriesWhoseOutputsMeetShareAGroup) {
  const int64_t mb = 1 << 20;
  const std::vector<PlanEntry> entries = {
      {"C:\\o\\a.txt", false, mb},          // 0
      {"C:\\o\\b.txt", false, mb},          // 1
      {"C:\\o\\a.txt", false, mb},          // 2: the same name again
      {"C:\\o\\d", true, 0},                // 3: a folder entry ...
      {"C:\\o\\d", false, mb},              // 4: ... and a file of its path
      {"C:\\o\\f", false, mb},              // 5: a file ...
      {"C:\\o\\f\\g\\h.txt", false, mb},    // 6: ... where this one needs a folder
      {"C:\\o\\e\\x.txt", false, mb},       // 7: two files of one folder
      {"C:\\o\\e\\y.txt", false, mb},       // 8
      {"C:\\o\\d\\inside.txt", false, mb},  // 9: below the file d as well
  };
  const Plan plan(entries, 4);
  const auto group = [&](size_t i) { return plan.GroupOf(entries[i].key); };
  EXPECT_EQ(group(0), group(2));
  EXPECT_EQ(group(3), group(4));
  EXPECT_EQ(group(4), group(9));
  EXPECT_EQ(group(5), group(6));
  const std::vector<int32_t> apart = {group(0), group(1), group(3), group(5), group(7), group(8)};
  for (size_t i = 0; i < apart.size(); ++i)
    for (size_t j = i + 1; j < apart.size(); ++j) EXPECT_NE(apart[i], apart[j]) << i << " " << j;
  EXPECT_EQ(plan.Groups(), 6);
  EXPECT_EQ(plan.GroupOf("C:\\o\\unlisted.txt"), -1);
}

// Small files that follow each other in one folder go to one worker, up to 64
// at a time; another folder in between starts a new run.
TEST(PlanTest, SmallFilesOfOneFolderGoInRuns) {
  std::vector<PlanEntry> entries;
  const auto add = [&](const std::string& key) {
    entries.push_back({key, false, 1000, static_cast<int64_t>(entries.size()) * 100});
  };
  for (int i = 0; i < 70; ++i) add("C:\\o\\a\\" + std::to_string(i));
  add("C:\\o\\b\\x");
  add("C:\\o\\a\\after1");
  add("C:\\o\\a\\after2");
  const Plan plan(entries, 2);
  EXPECT_EQ(plan.GroupAt(0), plan.GroupAt(63 * 100));
  EXPECT_NE(plan.GroupAt(63 * 100), plan.GroupAt(64 * 100));
  EXPECT_EQ(plan.GroupAt(64 * 100), plan.GroupAt(69 * 100));
  EXPECT_NE(plan.GroupAt(69 * 100), plan.GroupAt(70 * 100));
  EXPECT_NE(plan.GroupAt(70 * 100), plan.GroupAt(71 * 100));
  EXPECT_NE(plan.GroupAt(69 * 100), plan.GroupAt(71 * 100));
  EXPECT_EQ(plan.GroupAt(71 * 100), plan.GroupAt(72 * 100));
  EXPECT_EQ(plan.Groups(), 4);
}

// Large groups and groups holding a folder entry have their worker before the
// run, largest first to the least loaded; small ones go to whoever comes first.
TEST(PlanTest, LargeGroupsAndFoldersArePlacedLargestFirst) {
  const int64_t mb = 1 << 20;
  const std::vector<PlanEntry> entries = {
      {"C:\\o\\small1", false, 1000}, {"C:\\o\\big3", false, 3 * mb}, {"C:\\o\\big2", false, 2 * mb},
      {"C:\\o\\dir", true, 0},        {"C:\\o\\big4", false, 4 * mb}, {"C:\\o\\small2", false, 1000},
  };
  const Plan plan(entries, 2);
  const auto owner = [&](const char* key) { return plan.FixedOwner(plan.GroupOf(key)); };
  EXPECT_EQ(owner("C:\\o\\big4"), 0);
  EXPECT_EQ(owner("C:\\o\\big3"), 1);
  EXPECT_EQ(owner("C:\\o\\big2"), 1);  // 3 MB against 4 MB
  EXPECT_EQ(owner("C:\\o\\dir"), 0);   // then 4 MB against 5 MB
  EXPECT_EQ(owner("C:\\o\\small1"), Plan::kUnowned);
  EXPECT_EQ(owner("C:\\o\\small2"), Plan::kUnowned);
}

}  // namespace
}  // namespace vlqunzip
