// Fenwisp.exe: the stand-in product. One window that names the product and its
// version, so that an installation can be seen to have worked.
//
// Two habits of the installer shape it:
// - It closes running copies by posting WM_QUIT to a top-level window titled
//   "Fenwisp 2000 Pro", so the window carries exactly that title and the
//   message loop ends on WM_QUIT like any other.
// - It starts the program with the show command SW_HIDE, so the window ignores
//   the show command it is given and always comes up in its normal state.
#include <windows.h>

#include "ProductNames.h"
#include "WinHandles.h"

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 180;

// Fonts live as long as the window: WinMain owns them and lets them go after it.
struct MainWindowFonts {
  vlq::FontHandle title;
  vlq::FontHandle body;
};

vlq::FontHandle MakeFont(int height, int weight) {
  return vlq::FontHandle(CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, "Arial"));
}

void Paint(HWND hwnd, const MainWindowFonts& fonts) {
  const vlq::PaintScope paint(hwnd);
  const HDC dc = paint.get();
  RECT client;
  GetClientRect(hwnd, &client);
  SetBkMode(dc, TRANSPARENT);

  RECT line = client;
  line.top = client.bottom / 4;
  line.bottom = line.top + 40;
  HGDIOBJ old = SelectObject(dc, fonts.title.get());
  SetTextColor(dc, RGB(0, 0, 128));
  DrawTextA(dc, fenwisp::kFullName, -1, &line, DT_CENTER | DT_SINGLELINE | DT_VCENTER);

  const char version[] = "Version " FENWISP_VERSION_TEXT;
  line.top = line.bottom + 8;
  line.bottom = line.top + 24;
  SelectObject(dc, fonts.body.get());
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextA(dc, version, -1, &line, DT_CENTER | DT_SINGLELINE | DT_VCENTER);

  SelectObject(dc, old);
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* fonts = reinterpret_cast<MainWindowFonts*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_PAINT:
      if (fonts) {
        Paint(hwnd, *fonts);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = fenwisp::kWindowClass;
  if (!RegisterClassA(&wc)) return 1;

  MainWindowFonts fonts{MakeFont(-22, FW_BOLD), MakeFont(-14, FW_NORMAL)};

  constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRect(&frame, style, FALSE);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  vlq::WindowHandle window(CreateWindowA(
      fenwisp::kWindowClass, fenwisp::kWindowTitle, style, work.left + (work.right - work.left - width) / 2,
      work.top + (work.bottom - work.top - height) / 2, width, height, nullptr, nullptr, instance, &fonts));
  if (!window) return 1;
  const HWND hwnd = window.get();

  // The first ShowWindow of a process may be replaced by the show command of
  // its start-up information (SW_HIDE when the installer starts it); the
  // second one is always taken as given.
  ShowWindow(hwnd, SW_SHOWNORMAL);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  SetForegroundWindow(hwnd);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Closing the window ends the loop with the window already gone; the installer's WM_QUIT leaves it.
  if (!IsWindow(hwnd)) window.release();
  return static_cast<int>(msg.wParam);
}
