// How a shared run divides the walked entries of one archive among workers.
//
// Entries whose outputs meet must stay with one worker, which writes them in
// archive order as a serial run would:
//
//   - the same path twice (the later entry wins, or is the one kept or
//     skipped as an existing file);
//   - a folder entry and a file of the same path;
//   - a file whose path is a folder another entry needs (the order decides
//     which of the two fails).
//
// Such entries form one group, and so do files that follow each other in one
// folder, a few dozen at a time (less work for the file system and for the
// reads of the archive). The groups go out from one queue: the large ones
// first, largest first, so that no large file starts last, then the rest in
// archive order.
//
// A run whose questions wait for their turn (prompts.h) needs more: every
// group is a run of consecutive entries, and the queue is in archive order.
// Then the entry whose turn it is always belongs to a group that is being
// written or is next in the queue, so a worker that waits for a turn never
// waits for a group nobody can take. When every entry waits for its turn,
// no runs of files are made either: an entry behind others in its run would
// hold up the turns of every entry after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlqunzip {

struct PlanEntry {
  // The output path as PathKey gives it, held by the caller while the plan is
  // made; empty for every entry of a run that writes nothing (a test), whose
  // outputs cannot meet.
  std::string_view key;
  bool folder = false;
  int64_t cost = 0;  // an estimate of the work, in bytes of output
};

// An engine output path ("\" separators) as one key per file of the file
// system: runs of separators count as one, a trailing one is dropped, and
// `fold` (when given) applies the platform's own equivalences (letter case
// and trailing dots on Windows).
std::string PathKey(const std::string& enginePath, std::string (*fold)(std::string) = nullptr);

// The estimated work of an entry: output bytes (a stored copy costs about a
// quarter of decoding them) plus the making of one file.
int64_t EntryCost(int64_t uncompressedSize, bool stored);

// How the groups go out.
enum class Order {
  kLargestFirst,    // no turns: large groups first
  kInArchiveOrder,  // questions wait for their turn: consecutive groups, in order
  kEntryByEntry,    // every entry waits for its turn: as above, without runs of files
};

class Plan {
 public:
  // Entries in archive order, numbered from 0.
  Plan(const std::vector<PlanEntry>& entries, int workers, Order order);

  int32_t Groups() const { return static_cast<int32_t>(starts_.size()) - 1; }
  // The entries of the g-th group to hand out, in archive order.
  const int32_t* GroupBegin(int32_t g) const { return order_.data() + starts_[static_cast<size_t>(g)]; }
  const int32_t* GroupEnd(int32_t g) const { return order_.data() + starts_[static_cast<size_t>(g) + 1]; }

 private:
  std::vector<int32_t> order_;  // entry numbers, group after group
  std::vector<size_t> starts_;  // where each group starts in order_, and its end
};

}  // namespace vlqunzip
