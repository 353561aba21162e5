#include "plan.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace vlqunzip {
namespace {

// Runs of files of one folder that go to one worker: at most this many files,
// and at most this cost or 1/kRunsPerWorker of a worker's share if that is more.
constexpr size_t kRunLength = 64;
constexpr int64_t kRunCost = 256 * 1024;
constexpr int64_t kRunsPerWorker = 32;

// The key of the folder that holds `key`, "" at the top.
std::string_view ParentKey(std::string_view key) {
  const size_t sep = key.rfind('\\');
  return sep == std::string_view::npos || sep == 0 ? std::string_view() : key.substr(0, sep);
}

class DisjointSets {
 public:
  explicit DisjointSets(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), size_t{0}); }
  size_t Root(size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(size_t a, size_t b) {
    a = Root(a), b = Root(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent_;
};

}  // namespace

std::string PathKey(const std::string& enginePath, std::string (*fold)(std::string)) {
  std::string key;
  key.reserve(enginePath.size());
  for (size_t i = 0; i < enginePath.size(); ++i) {
    // A leading "\\" is a UNC name's and stays.
    if (enginePath[i] == '\\' && i > 1 && key.back() == '\\') continue;
    key += enginePath[i];
  }
  if (key.size() > 1 && key.back() == '\\') key.pop_back();
  return fold ? fold(std::move(key)) : key;
}

int64_t EntryCost(int64_t uncompressedSize, bool stored) {
  constexpr int64_t kFileCost = 32 * 1024;  // making, dating and closing a file, as bytes decoded
  const int64_t bytes = std::max<int64_t>(uncompressedSize, 0);
  return (stored ? bytes / 4 : bytes) + kFileCost;
}

Plan::Plan(std::vector<PlanEntry> entries, int workers) {
  const size_t n = entries.size();
  DisjointSets groups(n);
  // The same key twice. The look-ups below view the entries' own keys, so the
  // plan holds each key once however many entries there are.
  std::unordered_map<std::string_view, size_t> firstOfKey;
  std::unordered_set<std::string_view> fileKeys;
  for (size_t i = 0; i < n; ++i) {
    const auto [at, added] = firstOfKey.emplace(entries[i].key, i);
    if (!added) groups.Join(i, at->second);
    if (!entries[i].folder) fileKeys.insert(entries[i].key);
  }
  // A file where another entry needs a folder: every folder some entry
  // lies in is looked at once, and the rare one that is also a file's key
  // draws every entry below it into that file's group.
  std::unordered_set<std::string_view> folders, clashes;
  for (const PlanEntry& e : entries)
    for (std::string_view p = ParentKey(e.key); !p.empty() && folders.insert(p).second; p = ParentKey(p))
      if (fileKeys.count(p)) clashes.insert(p);
  if (!clashes.empty()) {
    for (size_t i = 0; i < n; ++i)
      for (std::string_view p = ParentKey(entries[i].key); !p.empty(); p = ParentKey(p))
        if (clashes.count(p)) groups.Join(i, firstOfKey.at(p));
  }
  folders.clear();
  fileKeys.clear();
  firstOfKey.clear();
  // Files that follow each other in one folder go together, a few dozen at a
  // time: one worker then makes them one after another, the file system
  // does not hold the others back on that folder's lock, the folder is looked
  // up once, and the archive is read in one sweep.
  int64_t total = 0;
  for (const PlanEntry& e : entries) total += e.cost;
  const int64_t runCost = std::max<int64_t>(kRunCost, total / (kRunsPerWorker * std::max(workers, 1)));
  size_t runStart = 0, runLength = 0;
  int64_t runSoFar = 0;
  for (size_t i = 0; i < n; ++i) {
    if (entries[i].folder) continue;
    const bool joins = runLength > 0 && runLength < kRunLength && runSoFar + entries[i].cost <= runCost &&
                       ParentKey(entries[i].key) == ParentKey(entries[runStart].key);
    if (joins) {
      groups.Join(i, runStart);
      ++runLength;
      runSoFar += entries[i].cost;
    } else {
      runStart = i, runLength = 1, runSoFar = entries[i].cost;
    }
  }

  // One group per root, numbered in archive order.
  std::vector<int32_t> groupOfRoot(n, -1);
  std::vector<int64_t> cost;
  std::vector<bool> holdsFolder;
  for (size_t i = 0; i < n; ++i) {
    const size_t root = groups.Root(i);
    if (groupOfRoot[root] < 0) {
      groupOfRoot[root] = static_cast<int32_t>(cost.size());
      cost.push_back(0);
      holdsFolder.push_back(false);
    }
    const size_t g = static_cast<size_t>(groupOfRoot[root]);
    cost[g] += entries[i].cost;
    holdsFolder[g] = holdsFolder[g] || entries[i].folder;
    if (entries[i].offset >= 0) groupAt_.emplace(entries[i].offset, static_cast<int32_t>(g));
    groupOfKey_.emplace(std::move(entries[i].key), static_cast<int32_t>(g));
  }

  fixedOwner_.assign(cost.size(), kUnowned);
  if (workers < 1) workers = 1;
  // A group that is an eighth of a worker's share or more is placed before
  // the run, largest first, so that no large file starts last.
  const int64_t large = total / (8 * static_cast<int64_t>(workers));
  std::vector<int32_t> placed;
  for (size_t g = 0; g < cost.size(); ++g)
    if (holdsFolder[g] || cost[g] >= large) placed.push_back(static_cast<int32_t>(g));
  std::stable_sort(placed.begin(), placed.end(), [&](int32_t a, int32_t b) {
    return cost[static_cast<size_t>(a)] > cost[static_cast<size_t>(b)];
  });
  std::vector<int64_t> load(static_cast<size_t>(workers), 0);
  for (int32_t g : placed) {
    const size_t w = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[w] += cost[static_cast<size_t>(g)];
    fixedOwner_[static_cast<size_t>(g)] = static_cast<int>(w);
  }
}

int32_t Plan::GroupAt(int64_t offset) const {
  const auto it = groupAt_.find(offset);
  return it == groupAt_.end() ? -1 : it->second;
}

int32_t Plan::GroupOf(const std::string& key) const {
  const auto it = groupOfKey_.find(key);
  return it == groupOfKey_.end() ? -1 : it->second;
}

}  // namespace vlqunzip
