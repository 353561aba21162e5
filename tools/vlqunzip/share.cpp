#include "share.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "console.h"
#include "plan.h"
#include "platform.h"
#include "vlqGbls.h"

namespace vlqunzip {

void Configure(vlq::TUnZIP& zip, const CliOptions& o) {
  if (o.mode == Mode::Test) {
    zip.SetTestMode(true);
    zip.SetExtractDir(plat::EnginePathOf(plat::GetCurrentDir()));
    zip.SetConfirmOverwrites(false);
    zip.SetOverwriteMode(vlq::omOverwrite);
  } else {
    zip.SetExtractDir(plat::EnginePathOf(o.extractDir ? *o.extractDir : plat::GetCurrentDir()));
  }
  if (o.patterns.empty()) {
    zip.FileSpec()->Add("*.*");
  } else {
    // The engine's names separate folders with "\\"; a pattern may use "/" as
    // well, as the listing shows the names here.
    for (const std::string& p : o.patterns) zip.FileSpec()->Add(vlq::ToBackslashes(p));
  }
  if (o.mode != Mode::Test && o.overwrite != Overwrite::Ask) {
    zip.SetConfirmOverwrites(false);
    zip.SetOverwriteMode(o.overwrite == Overwrite::Always ? vlq::omOverwrite : vlq::omSkip);
  }
  for (const std::string& p : o.passwords) zip.Passwords()->Add(p);
  if (o.junkPaths) zip.SetUseStoredDirs(false);
  if (o.date) zip.SetDateAttribute(*o.date);
  if (o.noAttributes) zip.SetRestoreFileAttr(false);
}

namespace {

// The names of a run's entries, in blocks that are filled and never moved,
// so that the store grows without copying what it holds.
class NameStore {
 public:
  // Stores a and b one after the other; returns where they start.
  uint64_t Add(std::string_view a, std::string_view b) {
    const size_t size = a.size() + b.size();
    if (blocks_.empty() || blocks_.back().size() + size > blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlockSize, size));
    }
    std::string& block = blocks_.back();
    const uint64_t at = (blocks_.size() - 1) * kBlockStride + block.size();
    block.append(a).append(b);
    return at;
  }
  std::string_view View(uint64_t at, size_t length) const {
    return std::string_view(blocks_[static_cast<size_t>(at / kBlockStride)])
        .substr(static_cast<size_t>(at % kBlockStride), length);
  }

 private:
  static constexpr size_t kBlockSize = size_t{1} << 20;
  // Positions count blocks in steps larger than any block (a name field holds at most 64 KiB).
  static constexpr uint64_t kBlockStride = uint64_t{1} << 32;
  std::deque<std::string> blocks_;
};

// A walked entry as the run keeps it until a worker takes it: what its
// extraction reads, its names in the run's one store of names, and the
// walk's output path as the part past the folder every path of the run
// starts with. A run of 300 000 entries keeps 300 000 of these.
class Job {
 public:
  Job(vlq::TWalkedEntry&& e, const std::string& folder, NameStore& names, uint32_t walkLinesBefore)
      : header_(e.Header),
        dataPos_(e.DataPos),
        compressedSize_(e.Item.CompressedSize),
        uncompressedSize_(e.Item.UncompressedSize),
        localHeaderOffset_(e.Item.LocalHeaderOffset),
        crc32_(e.Item.Crc32),
        externalAttr_(e.Item.ExternalAttr),
        dosDateTime_(e.Item.DosDateTime),
        walkLinesBefore_(walkLinesBefore),
        generalFlag_(e.Item.GeneralFlag),
        method_(static_cast<uint16_t>(e.Item.Method)),
        folder_(e.Folder),
        below_(e.OutputPath.compare(0, folder.size(), folder) == 0) {
    const std::string_view path = std::string_view(e.OutputPath).substr(below_ ? folder.size() : 0);
    namesAt_ = names.Add(e.StoredName, path);
    storedNameLength_ = static_cast<uint32_t>(e.StoredName.size());
    pathLength_ = static_cast<uint32_t>(path.size());
  }

  // The walked entry as the walk handed it on (its directory name aside).
  void Restore(vlq::TWalkedEntry& e, const std::string& folder, const NameStore& names) const {
    e.Item.GeneralFlag = generalFlag_;
    e.Item.Method = method_;
    e.Item.LocalHeaderOffset = localHeaderOffset_;
    e.Item.CompressedSize = compressedSize_;
    e.Item.UncompressedSize = uncompressedSize_;
    e.Item.Crc32 = crc32_;
    e.Item.ExternalAttr = externalAttr_;
    e.Item.DosDateTime = dosDateTime_;
    e.Header = header_;
    e.StoredName = names.View(namesAt_, storedNameLength_);
    e.OutputPath = OutputPath(folder, names);
    e.DataPos = dataPos_;
    e.Folder = folder_;
  }

  std::string OutputPath(const std::string& folder, const NameStore& names) const {
    std::string path = below_ ? folder : std::string();
    path += PathPart(names);
    return path;
  }

  // How many of the walk's lines come before this entry.
  uint32_t WalkLinesBefore() const { return walkLinesBefore_; }
  bool Folder() const { return folder_; }
  bool Encrypted() const { return (header_.GeneralFlag & vlq::gpEncrypted) != 0; }
  int64_t Size() const { return uncompressedSize_; }
  bool Stored() const { return method_ == vlq::kMethodStored; }
  // The output path past the run's folder, or all of it.
  std::string_view PathPart(const NameStore& names) const {
    return names.View(namesAt_ + storedNameLength_, pathLength_);
  }

 private:
  vlq::TLocalHeader header_;
  int64_t dataPos_;
  int64_t compressedSize_;
  int64_t uncompressedSize_;
  int64_t localHeaderOffset_;
  uint64_t namesAt_ = 0;
  uint32_t storedNameLength_ = 0;
  uint32_t pathLength_ = 0;
  uint32_t crc32_;
  uint32_t externalAttr_;
  uint32_t dosDateTime_;
  uint32_t walkLinesBefore_;
  uint16_t generalFlag_;
  uint16_t method_;
  bool folder_;
  bool below_;
};

// The walked entries, what each has to say, and the printing of it in
// archive order.
class Board {
 public:
  explicit Board(Screen& screen) : screen_(screen) {}

  // --- Filled by the walk. ---
  std::string folder;  // what every output path starts with, as a rule
  NameStore names;     // every entry's stored name and output path part
  std::deque<Job> jobs;
  std::vector<Line> walkLines;  // what the walk reported, in order

  // What the run ended with, once the walk has told whether entries take turns.
  void SetTurns(Turns* turns) { turns_ = turns; }

  void Ready() {
    const size_t n = jobs.size();
    lines_.resize(n);
    done_ = std::make_unique<std::atomic<bool>[]>(n);  // value-initialised: none done
  }
  int32_t Count() const { return static_cast<int32_t>(jobs.size()); }
  // Keeps what an entry has to say until it is printed.
  void Keep(int32_t job, std::vector<Line>&& lines) {
    if (!lines.empty())
      lines_[static_cast<size_t>(job)] = std::make_unique<std::vector<Line>>(std::move(lines));
  }
  // Entries printed so far: the progress line's count.
  int64_t EntriesDone() const { return filesPrinted_.load(std::memory_order_relaxed); }

  // The entry's lines are complete. Only the entry next in line is printed
  // at once, with what follows it that is done; any other waits for the
  // printer of an earlier one. The marks, the place in line and the printing
  // flag are seq_cst: a worker that marks its entry done after the printer
  // looked at it sees the printer's new place in line, or the printer, done
  // with its round, sees the mark.
  void Done(int32_t job) {
    done_[static_cast<size_t>(job)].store(true);
    if (next_.load() != job) return;
    while (!printing_.exchange(true)) {
      PrintDone(Count(), false);
      printing_.store(false);
      const int32_t next = next_.load();
      if (next >= Count() || !done_[static_cast<size_t>(next)].load()) break;
    }
  }

  // After the run: every entry up to where the run ended, done or not (an
  // interrupted run leaves some undone), then what the walk said after the
  // last entry, unless the run ended earlier.
  void Finish() {
    const int32_t stoppedAt = turns_ ? turns_->StoppedAt() : Turns::kNone;
    const int32_t end = stoppedAt == Turns::kNone ? Count() : stoppedAt + 1;
    PrintDone(end, true);
    if (stoppedAt == Turns::kNone) PrintWalkLines(walkLines.size());
  }

 private:
  // Prints entries from the next on, up to `end`: while they are done, or all.
  void PrintDone(int32_t end, bool all) {
    int32_t next = next_.load();
    int64_t files = filesPrinted_.load(std::memory_order_relaxed);
    for (; next < end; ++next) {
      const size_t i = static_cast<size_t>(next);
      if (!all && !done_[i].load()) break;
      PrintWalkLines(jobs[i].WalkLinesBefore());
      if (done_[i].load() && lines_[i]) screen_.Print(*lines_[i]);
      lines_[i].reset();
      if (!jobs[i].Folder()) ++files;
    }
    next_.store(next);
    filesPrinted_.store(files, std::memory_order_relaxed);
  }
  void PrintWalkLines(size_t upTo) {
    if (upTo <= walkPrinted_) return;
    screen_.Print(std::vector<Line>(walkLines.begin() + static_cast<std::ptrdiff_t>(walkPrinted_),
                                    walkLines.begin() + static_cast<std::ptrdiff_t>(upTo)));
    walkPrinted_ = upTo;
  }

  Screen& screen_;
  Turns* turns_ = nullptr;
  std::vector<std::unique_ptr<std::vector<Line>>> lines_;  // most entries have a line or none
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<int64_t> filesPrinted_{0};
  std::atomic<bool> printing_{false};
  std::atomic<int32_t> next_{0};  // the next entry to print
  size_t walkPrinted_ = 0;        // walk lines printed (by the printer of the moment)
};

// The queue of groups, shared by the workers.
class Queue {
 public:
  explicit Queue(const Plan& plan) : plan_(plan) {}
  // The next group's entries, or false when none is left.
  bool Take(const int32_t*& begin, const int32_t*& end) {
    const int32_t g = next_.fetch_add(1, std::memory_order_relaxed);
    if (g >= plan_.Groups()) return false;
    begin = plan_.GroupBegin(g);
    end = plan_.GroupEnd(g);
    return true;
  }

 private:
  const Plan& plan_;
  std::atomic<int32_t> next_{0};
};

// One worker's side of the run: hands its engine the entries of the groups
// it takes, keeps their lines with them, and keeps the turns.
class Worker final : public vlq::TEntryFeed {
 public:
  Worker(Board& board, Queue& queue, Turns* turns, bool everyEntryWaits, vlq::TUnZIP& zip, Reporter& reporter)
      : board_(board),
        queue_(queue),
        turns_(turns),
        everyEntryWaits_(everyEntryWaits),
        zip_(zip),
        reporter_(reporter) {}

  const vlq::TWalkedEntry* Next() override {
    EndEntry();
    if (at_ == end_ && !queue_.Take(at_, end_)) return nullptr;
    const int32_t job = *at_++;
    // An entry after the one the run ended with is never begun; one whose
    // questions could end the run waits until all before it have settled.
    if (turns_ && !(everyEntryWaits_ ? turns_->WaitFor(job) : turns_->StoppedAt() > job)) {
      at_ = end_;
      return nullptr;
    }
    current_ = job;
    settled_ = false;
    reporter_.SetJob(job);
    reporter_.KeepLinesIn(&lines_);
    board_.jobs[static_cast<size_t>(job)].Restore(entry_, board_.folder, board_.names);
    return &entry_;
  }

  void Settled(const vlq::TWalkedEntry&, bool stops) override {
    settled_ = true;
    if (turns_) turns_->Settle(current_, stops);
  }

  // The worker's run, on the calling thread.
  void Run() {
    try {
      zip_.ExtractWalked(*this);
    } catch (...) {
      raised = std::current_exception();
    }
    // The engine ended before its feed did (an abort, a failure that ends a
    // run): the run ends here, as a serial one would.
    if (turns_ && current_ >= 0 && !settled_)
      turns_->Settle(current_, true);
    else if (turns_ && at_ != end_)
      turns_->Settle(*at_, true);
    EndEntry();
  }

  std::exception_ptr raised;

 private:
  void EndEntry() {
    if (current_ < 0) return;
    reporter_.KeepLinesIn(nullptr);
    board_.Keep(current_, std::move(lines_));
    lines_.clear();
    board_.Done(current_);
    current_ = -1;
  }

  Board& board_;
  Queue& queue_;
  Turns* turns_;
  const bool everyEntryWaits_;
  vlq::TUnZIP& zip_;
  Reporter& reporter_;
  const int32_t* at_ = nullptr;  // the rest of the group being written
  const int32_t* end_ = nullptr;
  int32_t current_ = -1;
  bool settled_ = false;
  vlq::TWalkedEntry entry_;  // the one being extracted
  std::vector<Line> lines_;  // what it has to say
};

// An engine and its reporter for a worker after the first.
struct Crew {
  Crew(const CliOptions& o, Screen& screen, Broker& broker, vlq::TUnZIP& first)
      : reporter(o, screen, broker, zip) {
    zip.AdoptDetection(first);
    Configure(zip, o);
    zip.SharePasswordsWith(first);
    reporter.Assign();
  }
  vlq::TUnZIP zip;
  Reporter reporter;
};

// Whether some entry may find its file there: one that is there before the
// run (looked up only in folders that exist), or one that an earlier entry
// of the same path writes.
bool MayAskToReplace(const Board& board, const std::vector<PlanEntry>& planned) {
  std::unordered_map<std::string, bool> folderThere;
  std::unordered_set<std::string_view> keys;
  for (size_t i = 0; i < planned.size(); ++i) {
    if (planned[i].folder) continue;
    if (!keys.insert(planned[i].key).second) return true;
    const std::string path = board.jobs[i].OutputPath(board.folder, board.names);
    const std::string folder = vlq::DirPart(path);
    const auto [at, added] = folderThere.emplace(folder, false);
    if (added) at->second = plat::DirectoryExists(folder);
    if (at->second && plat::FileExists(path)) return true;
  }
  return false;
}

}  // namespace

RunResult RunShared(const CliOptions& o, Screen& screen, Broker& broker, vlq::TUnZIP& first,
                    Reporter& reporter, int workers) {
  // The walk, its reports kept before the entry they precede.
  std::unique_ptr<Turns> turns;
  Board board(screen);
  board.folder = vlq::AddTrailingBackslash(first.ExtractDir());
  reporter.KeepLinesIn(&board.walkLines);
  first.Walk([&](vlq::TWalkedEntry&& entry) {
    board.jobs.emplace_back(std::move(entry), board.folder, board.names,
                            static_cast<uint32_t>(board.walkLines.size()));
  });
  reporter.KeepLinesIn(nullptr);
  board.Ready();

  int64_t files = 0, bytes = 0;
  bool encrypted = false;
  std::vector<PlanEntry> planned;
  planned.reserve(board.jobs.size());
  std::deque<std::string> keys;  // the keys that are not the path parts themselves
  for (const Job& job : board.jobs) {
    if (!job.Folder()) {
      ++files;
      bytes += job.Size();
      encrypted = encrypted || job.Encrypted();
    }
    const int64_t cost = job.Folder() ? 0 : EntryCost(job.Size(), job.Stored());
    if (o.mode == Mode::Test) {
      planned.push_back({std::string_view(), job.Folder(), cost});
      continue;
    }
    // Every path of the run starts with its folder, so the part past it keys it as well.
    std::string_view part = job.PathPart(board.names);
    while (!part.empty() && part.front() == '\\') part.remove_prefix(1);
    std::string key = PathKey(std::string(part), plat::FoldPathKey);
    if (key != part) part = keys.emplace_back(std::move(key));
    planned.push_back({part, job.Folder(), cost});
  }
  screen.Start(files, bytes);

  // A password question may come, or a password that never fits may end the
  // run: every entry waits for its turn, so that the questions, their
  // answers and where the run ends are a serial run's. A person may be asked
  // whether to replace a file that is there: those questions wait for their
  // turn. Into a folder where none of the files is, nobody waits.
  const bool passwordTurns = encrypted && static_cast<bool>(first.OnGetPassword);
  const bool replaceTurns = o.mode == Mode::Extract && o.overwrite == Overwrite::Ask &&
                            broker.Interactive() && MayAskToReplace(board, planned);
  if (passwordTurns || replaceTurns) {
    turns = std::make_unique<Turns>(board.Count());
    broker.OrderBy(turns.get());
  }
  board.SetTurns(turns.get());
  const Plan plan(planned, workers,
                  passwordTurns  ? Order::kEntryByEntry
                  : replaceTurns ? Order::kInArchiveOrder
                                 : Order::kLargestFirst);
  std::vector<PlanEntry>().swap(planned);
  std::deque<std::string>().swap(keys);
  workers = std::clamp(std::min<int>(workers, plan.Groups()), 1, kMaxJobs);

  Queue queue(plan);
  std::vector<std::unique_ptr<Crew>> crew;
  for (int w = 1; w < workers; ++w) crew.push_back(std::make_unique<Crew>(o, screen, broker, first));
  std::vector<std::unique_ptr<Worker>> team;
  team.push_back(std::make_unique<Worker>(board, queue, turns.get(), passwordTurns, first, reporter));
  for (auto& c : crew)
    team.push_back(std::make_unique<Worker>(board, queue, turns.get(), passwordTurns, c->zip, c->reporter));

  const auto progress = [&] {
    double written = static_cast<double>(first.BytesWritten());
    for (const auto& c : crew) written += static_cast<double>(c->zip.BytesWritten());
    screen.Progress(board.EntriesDone(), std::min(written, static_cast<double>(bytes)));
  };
  if (screen.BarWanted()) {
    reporter.SetProgress(progress);
    for (auto& c : crew) c->reporter.SetProgress(progress);
  }

  std::vector<std::thread> threads;
  for (size_t w = 1; w < team.size(); ++w) threads.emplace_back([&worker = *team[w]] { worker.Run(); });
  team[0]->Run();
  for (std::thread& t : threads) t.join();
  board.Finish();
  broker.OrderBy(nullptr);
  reporter.SetProgress(nullptr);

  RunResult result;
  result.count = first.Count();
  result.failures = reporter.Failures();
  for (const auto& c : crew) {
    result.count += c->zip.Count();
    result.failures += c->reporter.Failures();
  }
  for (const auto& w : team)
    if (w->raised) std::rethrow_exception(w->raised);
  return result;
}

}  // namespace vlqunzip
