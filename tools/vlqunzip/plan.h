// How a parallel run shares the entries of one archive among its workers.
//
// Every worker walks the whole archive and writes only the entries it owns;
// ownership goes by output path, so every worker can tell, for each entry it
// reaches, whose it is. Entries whose outputs meet must stay with one worker,
// which writes them in archive order as a serial run would:
//
//   - the same path twice (the later entry wins, or is the one kept or
//     skipped as an existing file);
//   - a folder entry and a file of the same path;
//   - a file whose path is a folder another entry needs (the order decides
//     which of the two fails).
//
// Such entries form one group, and so do files that follow each other in one
// folder, a few dozen at a time (less work for the file system and for the
// reads of the archive). A group's owner is fixed before the run when
// its cost alone is a large share of a worker's (largest first, each to the
// least loaded worker) or when it holds a folder entry (folders are made when
// a worker starts); any other group goes to the first worker that reaches it,
// so a worker held up by a large file or by the machine's other work leaves
// the small ones to the others.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vlqunzip {

struct PlanEntry {
  std::string key;  // the output path as PathKey gives it
  bool folder = false;
  int64_t cost = 0;     // an estimate of the work, in bytes of output
  int64_t offset = -1;  // a file's local header: how a walk that reaches it knows it
};

// An engine output path ("\" separators) as one key per file of the file
// system: runs of separators count as one, a trailing one is dropped, and
// `fold` (when given) applies the platform's own equivalences (letter case
// and trailing dots on Windows).
std::string PathKey(const std::string& enginePath, std::string (*fold)(std::string) = nullptr);

// The estimated work of an entry: output bytes (a stored copy costs about a
// quarter of decoding them) plus the making of one file.
int64_t EntryCost(int64_t uncompressedSize, bool stored);

class Plan {
 public:
  // A group nobody has taken yet.
  static constexpr int kUnowned = -1;

  // Entries in archive order; their keys move into the plan.
  Plan(std::vector<PlanEntry> entries, int workers);

  // The group of an output key; -1 for a key that no listed entry has (the
  // local header may name an entry otherwise than the directory).
  int32_t GroupOf(const std::string& key) const;
  // The group of the file whose local header is at `offset` (the first listed
  // there); -1 for none.
  int32_t GroupAt(int64_t offset) const;
  // The worker fixed for a group before the run, or kUnowned.
  int FixedOwner(int32_t group) const { return fixedOwner_[static_cast<size_t>(group)]; }
  int32_t Groups() const { return static_cast<int32_t>(fixedOwner_.size()); }

 private:
  std::unordered_map<std::string, int32_t> groupOfKey_;
  std::unordered_map<int64_t, int32_t> groupAt_;
  std::vector<int> fixedOwner_;
};

}  // namespace vlqunzip
