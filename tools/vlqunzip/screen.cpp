/*
 * All console output goes through one mutex. The progress line is drawn with a carriage return and
 * is erased before any other line or question reaches the console. Start sets the totals and the
 * starting time that Progress measures its percentage and rate against. Hold hands that same lock
 * to a caller so an outside program can write uninterrupted.
 */
#include "screen.h"

#include <algorithm>
#include <iostream>

#include "console.h"
#include "words.h"

namespace vlqunzip {

void Screen::Start(int64_t entries, int64_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  totals_ = {entries, bytes};
  started_ = Clock::now();
}

void Screen::Print(const Line& line) {
  std::lock_guard<std::mutex> hold(lock_);
  // Erasing the bar first keeps a printed line from starting after its characters.
  EndBarLocked();
  (line.toStderr ? std::cerr : std::cout) << line.text << '\n' << std::flush;
}

void Screen::Print(const std::vector<Line>& lines) {
  if (lines.empty()) return;
  std::lock_guard<std::mutex> hold(lock_);
  EndBarLocked();
  for (const Line& line : lines) (line.toStderr ? std::cerr : std::cout) << line.text << '\n';
  std::cout << std::flush;
  std::cerr << std::flush;
}

void Screen::Progress(int64_t entriesDone, double bytesDone) {
  if (!barWanted_) return;
  // A busy console drops this redraw instead of blocking a worker that is extracting.
  std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  const Clock::time_point now = Clock::now();
  if (now - started_ < std::chrono::seconds(1) || now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  constexpr int kWidth = 24;
  // 50 of 200 megabytes gives 25 percent, which fills 25 * 24 / 100 = 6 of the 24 cells.
  const int percent = totals_.bytes > 0 ? static_cast<int>(bytesDone * 100.0 / totals_.bytes) : 0;
  const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  std::string line = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                     std::to_string(entriesDone) + "/" + std::to_string(totals_.entries) + " files, " +
                     BytesText(bytesDone) + ", " + BytesText(bytesDone / seconds) + "/s";
  const size_t width = line.size();
  // Spaces cover whatever a longer earlier bar left behind.
  if (width < barWidth_) line += std::string(barWidth_ - width, ' ');
  barWidth_ = width;
  std::cout << line << std::flush;
  barShown_ = true;
}

void Screen::EndBar() {
  std::lock_guard<std::mutex> hold(lock_);
  EndBarLocked();
}

void Screen::EndBarLocked() {
  if (!barShown_) return;
  // Blanks the bar's width and returns to the line start, so the next output begins on a clean
  // line.
  std::cout << "\r" << std::string(barWidth_, ' ') << "\r" << std::flush;
  barShown_ = false;
  barWidth_ = 0;
}

std::optional<std::string> Screen::Ask(const std::string& prompt, bool hideTyping) {
  std::lock_guard<std::mutex> hold(lock_);
  EndBarLocked();
  std::cout << std::flush;
  return ReadInputLine(prompt, hideTyping);
}

// The returned lock keeps the console until the caller releases it.
std::unique_lock<std::mutex> Screen::Hold() {
  std::unique_lock<std::mutex> hold(lock_);
  EndBarLocked();
  std::cout << std::flush;
  return hold;
}

}  // namespace vlqunzip
