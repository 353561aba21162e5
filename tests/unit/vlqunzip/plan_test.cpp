// The sharing of an archive's entries among the workers of a parallel run.
#include "plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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

// The groups as the queue hands them out, each its entries in archive order.
std::vector<std::vector<int32_t>> Queued(const Plan& plan) {
  std::vector<std::vector<int32_t>> groups;
  for (int32_t g = 0; g < plan.Groups(); ++g) groups.emplace_back(plan.GroupBegin(g), plan.GroupEnd(g));
  return groups;
}

// The group of each entry, numbered as the queue hands them out.
std::vector<int32_t> GroupOfEach(const Plan& plan, size_t entries) {
  std::vector<int32_t> group(entries, -1);
  for (int32_t g = 0; g < plan.Groups(); ++g)
    for (const int32_t* e = plan.GroupBegin(g); e != plan.GroupEnd(g); ++e)
      group[static_cast<size_t>(*e)] = g;
  return group;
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
  const Plan plan(entries, 4, Order::kLargestFirst);
  const std::vector<int32_t> group = GroupOfEach(plan, entries.size());
  EXPECT_EQ(group[0], group[2]);
  EXPECT_EQ(group[3], group[4]);
  EXPECT_EQ(group[4], group[9]);
  EXPECT_EQ(group[5], group[6]);
  const std::vector<int32_t> apart = {group[0], group[1], group[3], group[5], group[7], group[8]};
  for (size_t i = 0; i < apart.size(); ++i)
    for (size_t j = i + 1; j < apart.size(); ++j) EXPECT_NE(apart[i], apart[j]) << i << " " << j;
  EXPECT_EQ(plan.Groups(), 6);
  for (const auto& g : Queued(plan)) EXPECT_TRUE(std::is_sorted(g.begin(), g.end()));
}

// Small files that follow each other in one folder go to one worker, up to 64
// at a time; another folder in between starts a new run.
TEST(PlanTest, SmallFilesOfOneFolderGoInRuns) {
  std::vector<PlanEntry> entries;
  std::deque<std::string> keys;
  const auto add = [&](const std::string& key) { entries.push_back({keys.emplace_back(key), false, 1000}); };
  for (int i = 0; i < 70; ++i) add("C:\\o\\a\\" + std::to_string(i));
  add("C:\\o\\b\\x");
  add("C:\\o\\a\\after1");
  add("C:\\o\\a\\after2");
  const Plan plan(entries, 2, Order::kLargestFirst);
  const std::vector<int32_t> group = GroupOfEach(plan, entries.size());
  EXPECT_EQ(group[0], group[63]);
  EXPECT_NE(group[63], group[64]);
  EXPECT_EQ(group[64], group[69]);
  EXPECT_NE(group[69], group[70]);
  EXPECT_NE(group[70], group[71]);
  EXPECT_NE(group[69], group[71]);
  EXPECT_EQ(group[71], group[72]);
  EXPECT_EQ(plan.Groups(), 4);
}

// Large groups go out first, largest first, so that no large file starts
// last; the rest follow in archive order.
TEST(PlanTest, LargeGroupsGoOutFirstLargestFirst) {
  const int64_t mb = 1 << 20;
  const std::vector<PlanEntry> entries = {
      {"C:\\o\\small1", false, 1000}, {"C:\\o\\big3", false, 3 * mb}, {"C:\\o\\big2", false, 2 * mb},
      {"C:\\o\\dir", true, 0},        {"C:\\o\\big4", false, 4 * mb}, {"C:\\o\\x\\small2", false, 1000},
  };
  const Plan plan(entries, 2, Order::kLargestFirst);
  const std::vector<std::vector<int32_t>> expected = {{4}, {1}, {2}, {0}, {3}, {5}};
  EXPECT_EQ(Queued(plan), expected);
}

// When the entries take turns, a group is consecutive entries and the queue
// is in archive order: entries between two that meet join them; when every
// entry waits for its turn, no runs are made (an entry waiting in a run
// would hold up the turns).
TEST(PlanTest, InTurnsGroupsAreConsecutiveAndGoOutInOrder) {
  const int64_t mb = 1 << 20;
  const std::vector<PlanEntry> entries = {
      {"C:\\o\\big", false, 8 * mb},  // 0
      {"C:\\o\\a.txt", false, 1000},  // 1: the same name as 3 ...
      {"C:\\o\\b.txt", false, 1000},  // 2: ... so this one joins them
      {"C:\\o\\a.txt", false, 1000},  // 3
      {"C:\\o\\c.txt", false, 1000},  // 4: small files of one folder, no run
      {"C:\\o\\d.txt", false, 1000},  // 5
      {"C:\\o\\f\\1", false, 1000},   // 6: below a file that comes later
      {"C:\\o\\e.txt", false, 1000},  // 7
      {"C:\\o\\f", false, 1000},      // 8
  };
  const std::vector<std::vector<int32_t>> entryByEntry = {{0}, {1, 2, 3}, {4}, {5}, {6, 7, 8}};
  EXPECT_EQ(Queued(Plan(entries, 4, Order::kEntryByEntry)), entryByEntry);
  // When only questions wait, runs of files are made, as consecutive as the rest.
  const std::vector<std::vector<int32_t>> inArchiveOrder = {{0}, {1, 2, 3, 4, 5}, {6, 7, 8}};
  EXPECT_EQ(Queued(Plan(entries, 4, Order::kInArchiveOrder)), inArchiveOrder);
}

// A test writes nothing, so its entries meet nowhere: runs are entries that
// follow each other, whatever their paths would have been.
TEST(PlanTest, ATestsEntriesGoInRunsOfNeighbours) {
  const std::vector<PlanEntry> entries(100, PlanEntry{std::string_view(), false, 1000});
  const std::vector<std::vector<int32_t>> queued = Queued(Plan(entries, 4, Order::kLargestFirst));
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].size(), 64u);
  EXPECT_EQ(queued[1].front(), 64);
}

}  // namespace
}  // namespace vlqunzip
