/*
 * Implements the per-thread active-extractor reference, the pausable extraction timer and the base
 * component's setters. Start resets the timer, nested Pause/Resume pairs move the start tick
 * forward by the outermost paused span, and Stop turns the remaining ticks into seconds. Setting a
 * non-empty archive name, or any type, runs detection through the disk manager into info_.
 */
#include "vlqMain.h"

#include "platform.h"
#include "vlqDetect.h"
#include "vlqDiskMan.h"
#include "vlqGbls.h"

namespace vlq {

namespace {
thread_local TvlqMain* activeExtractor = nullptr;
}  // namespace

TvlqMain* ActiveExtractor() {
  return activeExtractor;
}
void SetActiveExtractor(TvlqMain* component) {
  activeExtractor = component;
}

// ---------------------------------------------------------------------------
// TvlqTimer

void TvlqTimer::Start() {
  started_ = true;
  pauseDepth_ = 0;
  elapsed_ = 0.0f;
  startTick_ = plat::TickCount();
}

void TvlqTimer::Pause() {
  if (!started_) return;
  // Only the outermost pause records its tick; inner pauses only deepen the count.
  if (pauseDepth_++ == 0) pauseTick_ = plat::TickCount();
}

void TvlqTimer::Resume() {
  if (!started_ || pauseDepth_ == 0) return;
  // Moving the start forward excludes the paused span: paused from 5000 to 7000 ms, a start of
  // 1000 becomes 3000.
  if (--pauseDepth_ == 0) startTick_ += plat::TickCount() - pauseTick_;
}

void TvlqTimer::Stop() {
  if (!started_) return;
  // A pause still open at the end counts as ending there.
  const uint32_t now = pauseDepth_ > 0 ? pauseTick_ : plat::TickCount();
  elapsed_ = static_cast<float>(now - startTick_) / 1000.0f;
  started_ = false;
  pauseDepth_ = 0;
}

// ---------------------------------------------------------------------------
// TvlqMain

TvlqMain::TvlqMain(TComponent* owner) : TComponent(owner), diskManager_(std::make_unique<TDiskManager>()) {}

TvlqMain::~TvlqMain() {
  // Clears the reference only on the destroying thread, since each thread keeps its own.
  if (activeExtractor == this) activeExtractor = nullptr;
}

void TvlqMain::SetArchiveFile(const std::string& value) {
  if (value.empty()) {
    archiveFile_.clear();
    activeExtractor = nullptr;
    info_.ArcType = atNA;
    return;
  }
  entriesBegun_ = 0;
  archiveFile_ = ToBackslashes(value);
  DetectArchiveType();
}

void TvlqMain::AdoptDetection(const TvlqMain& other) {
  entriesBegun_ = 0;
  archiveFile_ = other.archiveFile_;
  info_ = other.info_;
}

void TvlqMain::SetArcType(TArcType) {
  DetectArchiveType();
}

void TvlqMain::SetZipCmntBufSize(int32_t value) {
  // Clamps, so 0 becomes 2000 and 40000 becomes 32767.
  if (value > kMaxCommentWindow) value = kMaxCommentWindow;
  if (value < kMinCommentWindow) value = kMinCommentWindow;
  zipCmntBufSize_ = value;
}

void TvlqMain::SetAborted(bool value) {
  aborted_ = value;
  AbortedChanged();
  plat::ProcessMessages();
}

void TvlqMain::DetectArchiveType() {
  vlq::DetectArchiveType(archiveFile_, zipCmntBufSize_, *diskManager_, info_);
}

}  // namespace vlq
