#include "share.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "console.h"
#include "plan.h"
#include "platform.h"

namespace vlqunzip {

void Configure(vlq::TUnZIP& zip, const CliOptions& o) {
  if (o.mode == Mode::Test) {
    zip.SetTestMode(true);
    zip.SetExtractDir(EnginePath(plat::GetCurrentDir()));
    zip.SetConfirmOverwrites(false);
    zip.SetOverwriteMode(vlq::omOverwrite);
  } else {
    zip.SetExtractDir(EnginePath(o.extractDir ? *o.extractDir : plat::GetCurrentDir()));
  }
  if (o.patterns.empty()) {
    zip.FileSpec()->Add("*.*");
  } else {
    for (const std::string& p : o.patterns) zip.FileSpec()->Add(p);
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

// The walked entries, what each has to say, and the printing of it in
// archive order.
class Board {
 public:
  explicit Board(Screen& screen) : screen_(screen) {}

  // --- Filled by the walk. ---
  std::vector<vlq::TWalkedEntry> entries;
  std::vector<Line> walkLines;          // what the walk reported, in order
  std::vector<size_t> walkLinesBefore;  // per entry: how many of them come before it

  // What the run ended with, once the walk has told whether entries take turns.
  void SetTurns(Turns* turns) { turns_ = turns; }

  void Ready() {
    const size_t n = entries.size();
    lines_.resize(n);
    done_ = std::make_unique<std::atomic<bool>[]>(n);
    for (size_t i = 0; i < n; ++i) done_[i].store(false, std::memory_order_relaxed);
  }
  int32_t Count() const { return static_cast<int32_t>(entries.size()); }
  std::vector<Line>* LinesOf(int32_t job) { return &lines_[static_cast<size_t>(job)]; }
  int64_t EntriesDone() const { return doneCount_.load(std::memory_order_relaxed); }

  // The entry's lines are complete: prints what is next in line and done.
  void Done(int32_t job) {
    if (!entries[static_cast<size_t>(job)].Folder) doneCount_.fetch_add(1, std::memory_order_relaxed);
    done_[static_cast<size_t>(job)].store(true);
    // One printer at a time. One that finds another printing leaves its entry
    // to it: the printer looks again after it has finished, and the seq_cst
    // order of the flag and the marks makes it see every entry done before
    // the other gave up.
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
    for (; next < end; ++next) {
      const size_t i = static_cast<size_t>(next);
      if (!all && !done_[i].load()) break;
      PrintWalkLines(walkLinesBefore[i]);
      if (done_[i].load()) screen_.Print(lines_[i]);
      std::vector<Line>().swap(lines_[i]);
    }
    next_.store(next);
  }
  void PrintWalkLines(size_t upTo) {
    if (upTo <= walkPrinted_) return;
    screen_.Print(std::vector<Line>(walkLines.begin() + static_cast<std::ptrdiff_t>(walkPrinted_),
                                    walkLines.begin() + static_cast<std::ptrdiff_t>(upTo)));
    walkPrinted_ = upTo;
  }

  Screen& screen_;
  Turns* turns_ = nullptr;
  std::vector<std::vector<Line>> lines_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<int64_t> doneCount_{0};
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
    reporter_.KeepLinesIn(board_.LinesOf(job));
    return &board_.entries[static_cast<size_t>(job)];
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

}  // namespace

RunResult RunShared(const CliOptions& o, Screen& screen, Broker& broker, vlq::TUnZIP& first,
                    Reporter& reporter, int workers) {
  // The walk, its reports kept before the entry they precede.
  std::unique_ptr<Turns> turns;
  Board board(screen);
  reporter.KeepLinesIn(&board.walkLines);
  first.Walk([&](vlq::TWalkedEntry&& entry) {
    entry.Item.Name = std::string();  // the walk's own name for it; extraction goes by StoredName
    board.walkLinesBefore.push_back(board.walkLines.size());
    board.entries.push_back(std::move(entry));
  });
  reporter.KeepLinesIn(nullptr);
  board.entries.shrink_to_fit();
  board.Ready();

  int64_t files = 0, bytes = 0;
  bool encrypted = false;
  std::vector<PlanEntry> planned;
  planned.reserve(board.entries.size());
  for (const vlq::TWalkedEntry& e : board.entries) {
    if (!e.Folder) {
      ++files;
      bytes += e.Item.UncompressedSize;
      encrypted = encrypted || (e.Header.GeneralFlag & vlq::gpEncrypted) != 0;
    }
    planned.push_back(
        {PathKey(e.OutputPath, FoldPathKey), e.Folder,
         e.Folder ? 0 : EntryCost(e.Item.UncompressedSize, e.Item.Method == vlq::kMethodStored)});
  }
  screen.Start(files, bytes);

  // Questions come in archive order whenever a person may be asked whether
  // to replace a file; when a password may be asked for, or may end the run,
  // every entry waits for its turn, so nothing after the entry a serial run
  // ends with is written.
  const bool passwordTurns = encrypted && static_cast<bool>(first.OnGetPassword);
  const bool replaceTurns = o.mode == Mode::Extract && o.overwrite == Overwrite::Ask && broker.Interactive();
  if (passwordTurns || replaceTurns) {
    turns = std::make_unique<Turns>(board.Count());
    broker.OrderBy(turns.get());
  }
  board.SetTurns(turns.get());
  const Plan plan(std::move(planned), workers, turns != nullptr);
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
