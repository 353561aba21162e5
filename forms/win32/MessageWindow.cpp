/*
 * Gives timers a hidden message-only window whose window class is registered once per process. The
 * constructor passes this through CreateWindowExA. Proc stores that pointer when WM_NCCREATE
 * arrives and forwards WM_TIMER and messages from WM_APP upward to the handler, catching anything
 * the handler throws.
 */
#include "MessageWindow.h"

#include <exception>

#include "Controls.h"

namespace vlq {

namespace {
constexpr char kClassName[] = "TPUtilWindow";
}

TMessageWindow::TMessageWindow(Handler handler) : handler_(std::move(handler)) {
  // The static local registers the class only once; the result of registration is not checked.
  static const ATOM atom = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &TMessageWindow::Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    return ::RegisterClassExA(&wc);
  }();
  (void)atom;
  window_.reset(::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleA(nullptr), this));
}

LRESULT CALLBACK TMessageWindow::Proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE is the first message that carries the create parameters. Messages that arrive
  // before it find no pointer and go to DefWindowProcA.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<TMessageWindow*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TMessageWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  // Only timer ticks and the application's own messages are the handler's business.
  if (self == nullptr || (msg != WM_TIMER && msg < WM_APP)) {
    return ::DefWindowProcA(window, msg, wp, lp);
  }
  try {
    return self->handler_(msg, wp, lp);
  } catch (...) {
    // Letting an exception leave the window procedure would carry it through Windows code, so it
    // is handed to the handler and the message returns 0.
    HandleHandlerException(std::current_exception());
    return 0;
  }
}

}  // namespace vlq
