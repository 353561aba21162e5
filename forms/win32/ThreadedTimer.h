// TThreadedTimer: a timer whose clock is a worker thread rather than WM_TIMER.
//
// The worker sleeps Interval milliseconds, then hands one tick to the GUI thread with SendMessage
// and waits there until OnTimer has returned. So ticks run on the GUI thread, one at a time, never
// overlapping, and the next sleep begins only after the handler is done; a short interval is not
// rounded up to the system timer's granularity as WM_TIMER would be. Disabling parks the worker on
// an event (also from inside OnTimer: the worker is then waiting for that very handler).
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "Classes.h"
#include "Controls.h"
#include "MessageWindow.h"
#include "WinHandles.h"

namespace vlq {

enum TThreadPriority : int32_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThreadedTimer : public TComponent, public IFormBound {
  VLQ_PUBLISHED(TThreadedTimer)
 public:
  explicit TThreadedTimer(TComponent* owner);
  ~TThreadedTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  int32_t Interval() const { return interval_; }
  void SetInterval(int32_t v);
  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority v);

  TNotifyEvent OnTimer;

  void Loaded() override;
  void FormDestroying() override { Stop(); }

 private:
  static DWORD WINAPI ThreadMain(void* self);
  DWORD Run();
  // Lets the worker run while enabled (and not while the owner form is still being read).
  void UpdateWorker();
  void Stop();

  std::atomic<bool> enabled_{true};
  std::atomic<int32_t> interval_{1000};
  TThreadPriority priority_ = tpNormal;
  bool loaded_ = false;
  std::atomic<bool> stopping_{false};
  KernelHandle running_;  // manual-reset event: set while the worker may tick
  KernelHandle quit_;     // manual-reset event: set once, when the timer goes away
  KernelHandle thread_;
  std::unique_ptr<TMessageWindow> window_;
};

}  // namespace vlq
