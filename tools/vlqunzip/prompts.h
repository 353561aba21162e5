// Everything that asks a person, or a script standing in for one: whether to
// replace an existing file, a password, the next disk of a set.
//
// A run shared among workers has one Broker. It asks one question at a time,
// and an answer that stands for more than one entry ("A" or "N" at a
// replace question, a password that fitted) serves every worker alike. When
// the run gives it the order of its entries (Turns), the question about an
// entry waits until every entry before it has had its own questions: the
// questions come, and their answers are taken from the input, in archive
// order, as in a serial run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "screen.h"
#include "vlqTypes.h"

namespace vlqunzip {

// Where the entries of a shared run stand with their questions. Entries are
// numbered in archive order; an entry settles once its questions are over
// (see vlq::TEntryFeed::Settled).
class Turns {
 public:
  static constexpr int32_t kNone = INT32_MAX;

  explicit Turns(int32_t jobs) : settled_(static_cast<size_t>(jobs), false) {}

  // Waits until every entry before `job` has settled. False when the run
  // ended at an earlier entry, so that this one's turn never comes.
  bool WaitFor(int32_t job);
  // `stops`: the run ends with this entry, as a serial run would.
  void Settle(int32_t job, bool stops);
  // The entry the run ended with, or kNone.
  int32_t StoppedAt();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<bool> settled_;
  int32_t settledBelow_ = 0;  // every entry before this one has settled
  int32_t stoppedAt_ = kNone;
  int waiting_ = 0;
};

class Broker {
 public:
  Broker(const CliOptions& o, Screen& screen, bool interactive)
      : o_(o), screen_(screen), interactive_(interactive) {}

  bool Interactive() const { return interactive_; }
  // From now on, questions wait for their entry's turn. `job` arguments below
  // are the entry's number in that order; without turns they are not used.
  void OrderBy(Turns* turns) { turns_ = turns; }

  // Whether to replace an existing file: asked on a terminal, unless an
  // earlier answer was for all; kept unasked elsewhere.
  vlq::TOverwriteMode AskOverwrite(int32_t job, const std::string& FN);
  // A password: from --ask-password=, from standard input with --ask-password,
  // or asked on a terminal; otherwise TryAgain goes false.
  void AnswerPassword(int32_t job, const std::string& FN, std::string& Password, bool& TryAgain);
  // Asks for a disk; true when it is in the drive. On the console Enter goes
  // on, "q" or the end of the input cancels; with --disk-script the script
  // changes the disk and its exit status answers.
  bool AskDisk(const std::string& prompt, const std::string& volume, const std::string& which);

 private:
  // False when the entry's turn never comes.
  bool AwaitTurn(int32_t job) { return !turns_ || turns_->WaitFor(job); }

  const CliOptions& o_;
  Screen& screen_;
  const bool interactive_;
  Turns* turns_ = nullptr;
  std::mutex lock_;  // one question at a time
  size_t nextAnswer_ = 0;
  std::optional<vlq::TOverwriteMode> allAnswer_;
};

}  // namespace vlqunzip
