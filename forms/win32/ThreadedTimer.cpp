/*
 * Drives OnTimer from a worker thread instead of WM_TIMER. The worker waits on two manual-reset
 * events, quit_ and running_, sleeps for the interval, then uses SendMessage to post a tick to a
 * hidden TMessageWindow; the tick runs OnTimer on that window's thread. The constructor and Loaded
 * start or park the worker through UpdateWorker, once the owner form has finished loading. Stop
 * signals quit_ and, before the thread handle is released, keeps serving sent messages until the
 * worker has exited.
 */
#include "ThreadedTimer.h"

#include "Forms.h"

namespace vlq {

namespace {

constexpr UINT kTickMessage = WM_APP + 1;

int SystemPriority(TThreadPriority p) {
  // Indexed by TThreadPriority, whose values run from tpIdle at 0 to tpTimeCritical at 6 in this
  // order.
  static constexpr int kPriorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,
                                        THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                        THREAD_PRIORITY_TIME_CRITICAL};
  return kPriorities[p];
}

}  // namespace

const TClassInfo& TThreadedTimer::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TThreadedTimer>("TThreadedTimer", &TComponent::StaticClassInfo())
          .Bool("Enabled", &TThreadedTimer::Enabled, &TThreadedTimer::SetEnabled)
          .Default(1)
          .Int("Interval", &TThreadedTimer::Interval, &TThreadedTimer::SetInterval)
          .Default(1000)
          .Enum("Priority",
                {"tpIdle", "tpLowest", "tpLower", "tpNormal", "tpHigher", "tpHighest", "tpTimeCritical"},
                &TThreadedTimer::Priority, &TThreadedTimer::SetPriority)
          .Default(tpNormal)
          .Event("OnTimer", &TThreadedTimer::OnTimer)
          .Build();
  return info;
}

TThreadedTimer::TThreadedTimer(TComponent* owner)
    : TComponent(owner),
      running_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      quit_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  window_ = std::make_unique<TMessageWindow>([this](UINT msg, WPARAM, LPARAM) -> LRESULT {
    // A tick that arrives while stopping or disabled, or when no handler is set, is answered
    // without calling OnTimer.
    if (msg == kTickMessage && !stopping_ && enabled_ && OnTimer) OnTimer(this);
    return 0;
  });
  auto* form = dynamic_cast<TForm*>(owner);
  // When the owner form is still loading, the worker is held back until Loaded.
  loaded_ = form == nullptr || !form->Loading();
  UpdateWorker();
}

TThreadedTimer::~TThreadedTimer() {
  Stop();
}

void TThreadedTimer::Stop() {
  // Only the first call proceeds. Both FormDestroying and the destructor call Stop.
  if (stopping_.exchange(true)) return;
  ::SetEvent(quit_.get());
  if (!thread_) return;
  // The worker may be inside SendMessage, waiting for this thread: keep serving sent messages
  // (the tick is ignored now) until it has left.
  HANDLE thread = thread_.get();
  // WAIT_OBJECT_0 + 1 means a sent message is waiting. The PeekMessage call with PM_QS_SENDMESSAGE
  // delivers it, which releases a worker blocked in SendMessage.
  while (::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  thread_.reset();
}

void TThreadedTimer::SetEnabled(bool v) {
  enabled_ = v;
  UpdateWorker();
}

void TThreadedTimer::SetInterval(int32_t v) {
  // A negative interval is clamped to 0, so the worker then ticks as fast as the handler returns.
  interval_ = v < 0 ? 0 : v;
}

void TThreadedTimer::SetPriority(TThreadPriority v) {
  priority_ = v;
  // Before the thread exists, the priority is only stored; it is applied when UpdateWorker creates
  // the thread.
  if (thread_) ::SetThreadPriority(thread_.get(), SystemPriority(v));
}

void TThreadedTimer::Loaded() {
  TComponent::Loaded();
  loaded_ = true;
  UpdateWorker();
}

void TThreadedTimer::UpdateWorker() {
  if (stopping_ || !loaded_) return;
  if (!enabled_) {
    ::ResetEvent(running_.get());
    return;
  }
  if (!thread_) {
    // The thread is created suspended, so its priority is set before it runs any code.
    thread_.reset(::CreateThread(nullptr, 0, &TThreadedTimer::ThreadMain, this, CREATE_SUSPENDED, nullptr));
    if (!thread_) throw std::runtime_error("Cannot create the timer thread");
    ::SetThreadPriority(thread_.get(), SystemPriority(priority_));
    ::ResumeThread(thread_.get());
  }
  ::SetEvent(running_.get());
}

DWORD WINAPI TThreadedTimer::ThreadMain(void* self) {
  return static_cast<TThreadedTimer*>(self)->Run();
}

DWORD TThreadedTimer::Run() {
  HANDLE wait[2] = {quit_.get(), running_.get()};
  for (;;) {
    // When both events are signalled, the wait reports the lowest index, so quit_ wins over
    // running_.
    if (::WaitForMultipleObjects(2, wait, FALSE, INFINITE) == WAIT_OBJECT_0) return 0;
    // The sleep; quitting cuts it short.
    if (::WaitForSingleObject(quit_.get(), static_cast<DWORD>(interval_.load())) == WAIT_OBJECT_0) return 0;
    // enabled_ is checked again because the timer may have been disabled during the sleep; the
    // loop then parks on running_.
    if (!enabled_) continue;
    ::SendMessageA(window_->Handle(), kTickMessage, 0, 0);
  }
}

}  // namespace vlq
