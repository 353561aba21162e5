// What a person sees: lines on standard output and error, the progress line,
// and the questions, one writer at a time whichever thread has something to
// say.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vlqunzip {

// A line for the console.
struct Line {
  bool toStderr = false;
  std::string text;
};

class Screen {
 public:
  // barWanted: a progress line may be drawn (standard output is a terminal
  // and the run is neither quiet nor traced).
  explicit Screen(bool barWanted) : barWanted_(barWanted) {}

  bool BarWanted() const { return barWanted_; }

  // What the progress line counts towards, and from when.
  void Start(int64_t entries, int64_t bytes);
  int64_t TotalBytes() const { return totals_.bytes; }

  void Print(const Line& line);
  void Print(const std::vector<Line>& lines);

  // Redraws the progress line: entries done of all, bytes and rate. It waits
  // a second so that short runs leave no trace of it, and is redrawn at most
  // ten times a second, since a terminal that scrolls slowly would set the
  // pace. Any thread may call it; a call while another thread writes is
  // dropped.
  void Progress(int64_t entriesDone, double bytesDone);
  void EndBar();

  // Shows prompt and reads one line of standard input (see ReadInputLine);
  // nothing else reaches the console meanwhile.
  std::optional<std::string> Ask(const std::string& prompt, bool hideTyping = false);

  // Holds the console for an outside program that writes to it.
  std::unique_lock<std::mutex> Hold();

 private:
  using Clock = std::chrono::steady_clock;
  struct Totals {
    int64_t entries = 0;
    int64_t bytes = 0;
  };

  void EndBarLocked();

  std::mutex lock_;
  const bool barWanted_;
  bool barShown_ = false;
  size_t barWidth_ = 0;
  Totals totals_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point lastDrawn_;
};

}  // namespace vlqunzip
