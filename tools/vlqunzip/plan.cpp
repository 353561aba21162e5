#include "plan.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>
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
  // The smaller index stays the root, so a group's root is its first entry.
  void Join(size_t a, size_t b) {
    a = Root(a), b = Root(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent_;
};

// Joins the entries whose outputs meet.
void JoinMeetings(const std::vector<PlanEntry>& entries, DisjointSets& groups) {
  const size_t n = entries.size();
  // The same key twice, found through a table of the first entry of each
  // key (open addressing over the entries' own keys: 4 bytes a slot).
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  std::vector<uint32_t> firstOfKey(slots, UINT32_MAX);
  std::vector<bool> holdsFile(n, false);  // by the first entry of a key: some entry of it is a file
  const std::hash<std::string_view> hash;
  const auto find = [&](std::string_view key) -> uint32_t& {
    for (size_t at = hash(key) & (slots - 1);; at = (at + 1) & (slots - 1))
      if (firstOfKey[at] == UINT32_MAX || entries[firstOfKey[at]].key == key) return firstOfKey[at];
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t& first = find(entries[i].key);
    if (first == UINT32_MAX)
      first = static_cast<uint32_t>(i);
    else
      groups.Join(i, first);
    if (!entries[i].folder) holdsFile[first] = true;
  }
  const auto isFile = [&](std::string_view key) {
    const uint32_t first = find(key);
    return first != UINT32_MAX && holdsFile[first];
  };
  // A file where another entry needs a folder: every folder some entry lies
  // in is looked at once, and the rare one that is also a file's key draws
  // every entry below it into that file's group.
  std::unordered_set<std::string_view> folders, clashes;
  for (const PlanEntry& e : entries)
    for (std::string_view p = ParentKey(e.key); !p.empty() && folders.insert(p).second; p = ParentKey(p))
      if (isFile(p)) clashes.insert(p);
  if (clashes.empty()) return;
  for (size_t i = 0; i < n; ++i)
    for (std::string_view p = ParentKey(entries[i].key); !p.empty(); p = ParentKey(p))
      if (clashes.count(p)) groups.Join(i, find(p));
}

// Joins files that follow each other in one folder, a few dozen at a time:
// one worker then makes them one after another, the file system does not
// hold the others back on that folder's lock, the folder is looked up once,
// and the archive is read in one sweep.
void JoinRuns(const std::vector<PlanEntry>& entries, int64_t runCost, DisjointSets& groups) {
  size_t runStart = 0, runLength = 0;
  int64_t runSoFar = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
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
}

// Joins each folder entry to the first file that lies directly in it, so the
// worker that makes the folder writes the first files there: a worker knows
// that a folder it made held nothing, and need not look for its files before
// writing them.
void JoinFoldersToTheirFiles(const std::vector<PlanEntry>& entries, DisjointSets& groups) {
  std::unordered_map<std::string_view, size_t> waiting;  // folder key -> its entry
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].folder) waiting.emplace(entries[i].key, i);
  for (size_t i = 0; i < entries.size() && !waiting.empty(); ++i) {
    if (entries[i].folder) continue;
    const auto folder = waiting.find(ParentKey(entries[i].key));
    if (folder == waiting.end()) continue;
    groups.Join(i, folder->second);
    waiting.erase(folder);
  }
}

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

Plan::Plan(const std::vector<PlanEntry>& entries, int workers, Order order) {
  const bool inTurns = order != Order::kLargestFirst;
  const size_t n = entries.size();
  workers = std::max(workers, 1);
  int64_t total = 0;
  for (const PlanEntry& e : entries) total += e.cost;

  DisjointSets groups(n);
  // A test writes nothing: its entries meet nowhere, and its runs are entries that follow each other.
  const bool writes = n == 0 || !entries.front().key.empty();
  if (writes) JoinMeetings(entries, groups);
  if (order != Order::kEntryByEntry)
    JoinRuns(entries, std::max<int64_t>(kRunCost, total / (kRunsPerWorker * workers)), groups);
  // Entries that take turns stay near their neighbours: a folder entry joined
  // to a file far behind it would draw every entry between into one group.
  if (writes && order == Order::kLargestFirst) JoinFoldersToTheirFiles(entries, groups);

  // Each entry's group as the number of its first entry (the root).
  std::vector<int32_t> first(n);
  for (size_t i = 0; i < n; ++i) first[i] = static_cast<int32_t>(groups.Root(i));
  if (inTurns) {
    // A group reaches from its first entry to its last; groups whose reaches
    // meet become one, so every group is consecutive entries.
    std::vector<int32_t> last(n, -1);
    for (size_t i = 0; i < n; ++i) last[static_cast<size_t>(first[i])] = static_cast<int32_t>(i);
    int32_t start = 0, reach = -1;
    for (size_t i = 0; i < n; ++i) {
      if (static_cast<int32_t>(i) > reach) start = static_cast<int32_t>(i);
      reach = std::max(reach, last[static_cast<size_t>(first[i])]);
      first[i] = start;
    }
  }

  // Groups by first entry, entries in archive order within each.
  std::vector<int32_t> groupOf(n, -1);
  std::vector<int64_t> cost;
  std::vector<size_t> size;
  for (size_t i = 0; i < n; ++i) {
    int32_t& g = groupOf[static_cast<size_t>(first[i])];
    if (g < 0) {
      g = static_cast<int32_t>(cost.size());
      cost.push_back(0);
      size.push_back(0);
    }
    cost[static_cast<size_t>(g)] += entries[i].cost;
    ++size[static_cast<size_t>(g)];
  }
  const size_t count = cost.size();
  std::vector<int32_t> queue(count);
  std::iota(queue.begin(), queue.end(), 0);
  if (!inTurns) {
    // A group that is an eighth of a worker's share or more goes first.
    const int64_t large = total / (8 * static_cast<int64_t>(workers));
    const auto isLarge = [&](int32_t g) { return cost[static_cast<size_t>(g)] >= large; };
    const auto split = std::stable_partition(queue.begin(), queue.end(), isLarge);
    std::stable_sort(queue.begin(), split, [&](int32_t a, int32_t b) {
      return cost[static_cast<size_t>(a)] > cost[static_cast<size_t>(b)];
    });
  }
  // Lay the groups out in queue order.
  std::vector<size_t> at(count);
  starts_.assign(count + 1, 0);
  for (size_t q = 0; q < count; ++q) {
    at[static_cast<size_t>(queue[q])] = starts_[q];
    starts_[q + 1] = starts_[q] + size[static_cast<size_t>(queue[q])];
  }
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t g = static_cast<size_t>(groupOf[static_cast<size_t>(first[i])]);
    order_[at[g]++] = static_cast<int32_t>(i);
  }
}

}  // namespace vlqunzip
