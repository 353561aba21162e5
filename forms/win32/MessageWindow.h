// A hidden message-only window that hands WM_TIMER and WM_APP messages to a function: the
// GUI-thread end of timers. Exceptions from the function go to the application's default handler.
#pragma once

#include <windows.h>

#include <functional>

#include "WinHandles.h"

namespace vlq {

class TMessageWindow {
 public:
  using Handler = std::function<LRESULT(UINT msg, WPARAM wp, LPARAM lp)>;
  explicit TMessageWindow(Handler handler);
  ~TMessageWindow() = default;
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;

  HWND Handle() const { return window_.get(); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
  Handler handler_;
  WindowHandle window_;
};

}  // namespace vlq
