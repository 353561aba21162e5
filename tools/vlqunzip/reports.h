// What one engine's events become: a JSON trace line per event (--trace),
// and the lines, questions and progress a person sees.
//
// Every event a run wants (--events, all by default) is assigned through one
// tracer, registered by the event's name and the names of its parameters;
// beside it a handful of handlers do what a person sees: a line per entry,
// one failure line per entry, the questions (through the Broker) and the
// progress line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "cli_options.h"
#include "prompts.h"
#include "screen.h"
#include "vlqUnZIP.h"

namespace vlqunzip {

class Reporter {
 public:
  Reporter(const CliOptions& o, Screen& screen, Broker& broker, vlq::TUnZIP& zip)
      : o_(o), screen_(screen), broker_(broker), zip_(zip) {}

  // Assigns the events the run wants to the engine.
  void Assign();
  // Failures told so far (a wrong password counts, and so does each entry's
  // first failure).
  int Failures() const { return failures_; }

  // Lines go to `lines` instead of the console: a shared run prints them in
  // archive order. Null sends them to the console again.
  void KeepLinesIn(std::vector<Line>* lines) { kept_ = lines; }
  // The number, in archive order, of the entry the engine is on: the turn
  // its questions wait for in a shared run.
  void SetJob(int32_t job) { job_ = job; }
  // A shared run draws its progress line from all its workers; `progress`
  // does that instead of this engine's own count.
  void SetProgress(std::function<void()> progress) { progress_ = std::move(progress); }

 private:
  template <typename... Args>
  using Event = std::function<void(vlq::TObject*, Args...)>;

  bool Wanted(const char* event) const { return !o_.events || o_.events->count(event) != 0; }
  // Assigns `event` when the run wants it: traced under `name`, its
  // parameters under `fields`, then handed to `person` (when given).
  template <typename... Args>
  void Handle(Event<Args...>& event, const char* name,
              std::type_identity_t<std::array<const char*, sizeof...(Args)>> fields,
              std::type_identity_t<std::function<void(Args...)>> person = nullptr);

  // A path the engine gave, as the user would write it, fit for a terminal.
  std::string Shown(const std::string& FN) const;
  std::string ShownUnescaped(const std::string& FN) const;
  bool Talking() const { return !o_.quiet && !o_.trace; }
  void Put(bool toStderr, std::string text);
  void Say(const std::string& line) { Put(false, line); }
  void Fail(const std::string& what, const std::string& reason);

  void Begun(const std::string& FN, int32_t Count);
  void Ended(const std::string& FN, bool CRC_PASS);
  void Error(const std::string& FN, const std::string& MsgEx, int32_t ECode);

  const CliOptions& o_;
  Screen& screen_;
  Broker& broker_;
  vlq::TUnZIP& zip_;
  std::vector<Line>* kept_ = nullptr;
  int32_t job_ = 0;
  std::function<void()> progress_;
  int failures_ = 0;
  int32_t entriesBegun_ = 0;
  // The entry between OnBegin and OnEnd: its name as shown, and whether its
  // failure has been told.
  bool inEntry_ = false;
  bool entryFailed_ = false;
  std::string entryName_;
};

}  // namespace vlqunzip
