/*
 * Broker answers questions from several extraction threads, and Turns makes those questions come
 * in archive order. Each worker calls WaitFor for its entry, and it calls Settle once that entry's
 * questions are over. Settle advances the count of entries settled in an unbroken row from the
 * start. Each Broker method first waits for its turn and then takes its own lock, so only one
 * question is open at a time.
 */
#include "prompts.h"

#include "console.h"
#include "platform.h"

namespace vlqunzip {

bool Turns::WaitFor(int32_t job) {
  std::unique_lock<std::mutex> hold(lock_);
  ++waiting_;
  // An entry proceeds when every entry before it has settled or the run stopped earlier; with
  // stoppedAt_ 3, job 3 gets true and job 5 false.
  changed_.wait(hold, [&] { return settledBelow_ >= job || stoppedAt_ < job; });
  --waiting_;
  return stoppedAt_ >= job;
}

void Turns::Settle(int32_t job, bool stops) {
  std::lock_guard<std::mutex> hold(lock_);
  settled_[static_cast<size_t>(job)] = true;
  if (stops && job < stoppedAt_) stoppedAt_ = job;
  // With entries 0, 1 and 3 settled, settledBelow_ stops at 2, and settling 2 moves it to 4.
  while (settledBelow_ < static_cast<int32_t>(settled_.size()) &&
         settled_[static_cast<size_t>(settledBelow_)])
    ++settledBelow_;
  // Nobody waits in most runs: the entries come in order and settle at once.
  if (waiting_ > 0) changed_.notify_all();
}

int32_t Turns::StoppedAt() {
  std::lock_guard<std::mutex> hold(lock_);
  return stoppedAt_;
}

vlq::TOverwriteMode Broker::AskOverwrite(int32_t job, const std::string& FN) {
  // The turn is awaited before lock_ is taken, so a later entry cannot hold the broker while an
  // earlier entry's question is still waiting.
  if (!AwaitTurn(job)) return vlq::omSkip;
  std::lock_guard<std::mutex> hold(lock_);
  if (allAnswer_) return *allAnswer_;
  if (!interactive_) return vlq::omSkip;  // existing files are kept unless asked for
  // An unrecognised reply asks again; end of input skips the file.
  for (;;) {
    const auto answer = screen_.Ask("replace " + FN + "? [y]es, [n]o, [A]ll, [N]one: ");
    if (!answer || *answer == "n") return vlq::omSkip;
    if (*answer == "y") return vlq::omOverwrite;
    if (*answer == "A") return *(allAnswer_ = vlq::omOverwrite);
    if (*answer == "N") return *(allAnswer_ = vlq::omSkip);
  }
}

void Broker::AnswerPassword(int32_t job, const std::string& FN, std::string& Password, bool& TryAgain) {
  if (!AwaitTurn(job)) {
    TryAgain = false;
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (o_.askPasswords) {
    // Given passwords are handed out in order across all entries until they run out.
    if (nextAnswer_ < o_.askPasswords->size()) {
      Password = (*o_.askPasswords)[nextAnswer_++];
    } else {
      TryAgain = false;
    }
    return;
  }
  // On a terminal the user is asked; a script asks for the lines of its input
  // with --ask-password. Otherwise nobody could answer, and the run gives up.
  std::optional<std::string> answer;
  if (interactive_)
    answer = screen_.Ask("password for " + FN + " (empty to give up): ", true);
  else if (o_.askPassword)
    answer = screen_.Ask("", false);
  if (!answer || answer->empty()) {
    TryAgain = false;
  } else {
    Password = *answer;
  }
}

bool Broker::AskDisk(const std::string& prompt, const std::string& volume, const std::string& which) {
  std::lock_guard<std::mutex> hold(lock_);
  if (o_.diskScript) {
    const auto console = screen_.Hold();
    std::vector<std::string> args{prompt};
    if (!volume.empty()) args.push_back(volume);
    // The console stays held while the script runs; exit status 0 means the disk is in.
    return plat::RunProgram(*o_.diskScript, args, CancelRequested) == 0;
  }
  const auto answer = screen_.Ask("Insert " + which + " and press Enter (q to cancel): ");
  return answer && *answer != "q";
}

}  // namespace vlqunzip
