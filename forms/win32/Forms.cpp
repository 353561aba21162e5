/*
 * Implements top-level forms and the application object on Win32. CreateForm records each form,
 * then TForm::Create reads the form's RCDATA stream, settles control sizes, creates a window owned
 * by the application's hidden window and runs OnCreate and OnShow. Run's loop passes key messages
 * through IsDialogKey for Enter and Tab before normal dispatch, and handler exceptions end in
 * HandleException. Close asks CloseQuery first: the main form ends the loop, other forms hide, and
 * DestroyForms frees the forms, the last created first.
 */
#include "Forms.h"

#include <commctrl.h>

#include <span>

#include "FormStream.h"
#include "Inspect.h"
#include "platform.h"

namespace vlq {

// The first TApplication constructed sets this and its destructor clears it, so it is null outside
// that span and callers test it.
TApplication* Application = nullptr;
namespace {
TScreen screen_instance;
}
// Points at a static instance, so Screen is never null.
TScreen* Screen = &screen_instance;

// With no application there is no owner or title, so the box has no owner, and its null caption
// makes Windows use its default title.
void HandleHandlerException(std::exception_ptr error) {
  if (Application != nullptr) {
    Application->HandleException(error);
  } else {
    ::MessageBoxA(nullptr, TApplication::ExceptionText(error).c_str(), nullptr, MB_OK | MB_ICONERROR);
  }
}

// ---------------------------------------------------------------------------------------------
// TForm

const TClassInfo& TForm::StaticClassInfo() {
  // Built once, on the first call. The name lists follow the enums' declaration order, and the
  // defaults match the field initializers.
  static const TClassInfo info =
      TPublisher<TForm>("TForm", &TWinControl::StaticClassInfo())
          .Set("BorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, &TForm::BorderIcons,
               &TForm::SetBorderIcons)
          .Default(biSystemMenu | biMinimize | biMaximize)
          .Enum("BorderStyle",
                {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
                &TForm::BorderStyle, &TForm::SetBorderStyle)
          .Default(bsSizeable)
          .Int("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight)
          .Int("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth)
          .Enum("FormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, &TForm::FormStyle,
                &TForm::SetFormStyle)
          .Enum("Position",
                {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                 "poDesktopCenter"},
                &TForm::Position, &TForm::SetPosition)
          .Enum("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, &TForm::WindowState,
                &TForm::SetWindowState)
          .Bool("Visible", &TForm::Visible, &TForm::SetVisible)
          .Default(0)
          .Event("OnCreate", &TForm::OnCreate)
          .Event("OnShow", &TForm::OnShow)
          .Event("OnHide", &TForm::OnHide)
          .Event("OnCloseQuery", &TForm::OnCloseQuery)
          .Event("OnDestroy", &TForm::OnDestroy)
          .Build();
  return info;
}

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  // Calling the base setter skips the form's own handlers, ShowWindow and visibility stamp, so a
  // new form starts hidden.
  TControl::SetVisible(false);
  SetParentColor(false);
  SetParentFont(false);
}

TForm::~TForm() = default;

void TForm::Create() {
  // The form's class name names the RCDATA resource. A missing or unlockable resource throws
  // before any state changes.
  HRSRC res = ::FindResourceA(nullptr, ClassName().c_str(), reinterpret_cast<LPCSTR>(RT_RCDATA));
  if (res == nullptr) throw EResNotFound("Resource " + ClassName() + " not found");
  HGLOBAL global = ::LoadResource(nullptr, res);
  const auto* bytes = static_cast<const uint8_t*>(::LockResource(global));
  const DWORD size = ::SizeofResource(nullptr, res);
  if (bytes == nullptr) throw EResNotFound("Resource " + ClassName() + " not found");

  // loading_ is reset on both paths, so a failed read is rethrown with Loading() already false.
  loading_ = true;
  try {
    TReader reader(std::span<const uint8_t>(bytes, size));
    reader.ReadRootComponent(this);
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  // Sizes that depend on the text (auto-sized labels) are settled once every property is in.
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* c = dynamic_cast<TControl*>(Components(i))) c->FormLoaded();
  }
  // The window comes only after the stream, so CreateParams sees the loaded style, size and
  // position. OnShow fires here because a Visible set during loading found no handle and returned
  // before its own OnShow.
  CreateHandle();
  if (OnCreate) OnCreate(this);
  if (Visible()) {
    if (OnShow) OnShow(this);
    ::ShowWindow(Handle(), windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
}

void TForm::DoDestroy() {
  // destroyed_ makes OnDestroy run at most once. IFormBound components are told before it runs.
  if (destroyed_) return;
  destroyed_ = true;
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* bound = dynamic_cast<IFormBound*>(Components(i))) bound->FormDestroying();
  }
  if (OnDestroy) OnDestroy(this);
}

void TForm::SetWindowState(TWindowState v) {
  windowState_ = v;
  // Without a visible window only the field changes, and the stored state is applied when the form
  // is next shown.
  if (HandleAllocated() && Visible()) {
    static constexpr int kShow[] = {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED};
    ::ShowWindow(Handle(), kShow[v]);
  }
}

int32_t TForm::ClientWidth() const {
  // Once a window exists, the live client rectangle is measured; before that, the designed value
  // comes back.
  if (HandleAllocated()) {
    RECT r;
    ::GetClientRect(const_cast<TForm*>(this)->Handle(), &r);
    return r.right - r.left;
  }
  return clientWidth_;
}

int32_t TForm::ClientHeight() const {
  if (HandleAllocated()) {
    RECT r;
    ::GetClientRect(const_cast<TForm*>(this)->Handle(), &r);
    return r.bottom - r.top;
  }
  return clientHeight_;
}

void TForm::SetClientWidth(int32_t v) {
  clientWidth_ = v;
  // The frame stays and only the client part changes: Width 300, client 284, v = 400 gives
  // SetWidth(300 + 400 - 284) = 416.
  if (HandleAllocated()) SetWidth(Width() + v - ClientWidth());
}

void TForm::SetClientHeight(int32_t v) {
  clientHeight_ = v;
  if (HandleAllocated()) SetHeight(Height() + v - ClientHeight());
}

void TForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TWinControl::SetBounds(left, top, width, height);
}

void TForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // This assigns rather than ORs, so the style the base set is replaced.
  params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  params.ExStyle = WS_EX_CONTROLPARENT;
  switch (borderStyle_) {
    case bsNone:
      params.Style |= WS_POPUP;
      break;
    case bsSingle:
    case bsToolWindow:
      params.Style |= WS_CAPTION;
      break;
    case bsDialog:
      params.Style |= WS_CAPTION;
      params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      params.Style |= WS_CAPTION | WS_THICKFRAME;
      break;
  }
  // The minimize and maximize boxes need both the system menu and a border.
  if (borderStyle_ != bsNone && (borderIcons_ & biSystemMenu) != 0) {
    params.Style |= WS_SYSMENU;
    if (borderIcons_ & biMinimize) params.Style |= WS_MINIMIZEBOX;
    if (borderIcons_ & biMaximize) params.Style |= WS_MAXIMIZEBOX;
  }
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (formStyle_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;

  int width = Width();
  int height = Height();
  // When both client sizes were designed, they fix the outer size for this style, overriding Width
  // and Height. A zero in either keeps Width and Height.
  if (clientWidth_ > 0 && clientHeight_ > 0) {
    RECT r{0, 0, clientWidth_, clientHeight_};
    ::AdjustWindowRectEx(&r, params.Style, FALSE, params.ExStyle);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  params.Width = width;
  params.Height = height;
  // A 416-wide window on a 1920-wide screen gets X = (1920 - 416) / 2 = 752.
  if (position_ == poScreenCenter || position_ == poDesktopCenter) {
    params.X = (Screen->Width() - width) / 2;
    params.Y = (Screen->Height() - height) / 2;
  } else {
    params.X = Left();
    params.Y = Top();
  }
  // Ownership by the application window keeps the form off the taskbar.
  params.WndParent = Application != nullptr ? Application->Handle() : nullptr;
}

void TForm::CreateWnd() {
  UpdateBoundsFromWindow();
}

void TForm::SetVisible(bool v) {
  if (v == Visible()) return;
  TControl::SetVisible(v);
  // One counter serves every form, so comparing two stamps shows which form changed last. The
  // stamp moves even before a window exists.
  static uint32_t visibilityChanges = 0;
  visibilityStamp_ = ++visibilityChanges;
  if (!HandleAllocated()) return;
  // Each handler runs before ShowWindow: OnShow before the window appears, OnHide while it is
  // still on screen.
  if (v) {
    if (OnShow) OnShow(this);
    ::ShowWindow(Handle(), windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  } else {
    if (OnHide) OnHide(this);
    ::ShowWindow(Handle(), SW_HIDE);
  }
}

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TForm::BringToFront() {
  if (!HandleAllocated()) return;
  ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::Activate() {
  if (!HandleAllocated()) return;
  ::SetForegroundWindow(Handle());
  ::SetActiveWindow(Handle());
}

bool TForm::CloseQuery() {
  bool canClose = true;
  // The handler vetoes by clearing canClose. With no handler, the close is allowed.
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (!CloseQuery()) return;
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
  }
}

namespace {

// Searches depth-first in Controls order, descending into each container where it sits, and
// returns the first Default button that can take the focus.
TButton* FindDefaultButton(TWinControl* parent) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Default() && b->CanFocus()) return b;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (TButton* found = FindDefaultButton(w)) return found;
    }
  }
  return nullptr;
}

// The first control in tab order that takes the focus, searching into containers.
HWND FirstTabStop(HWND parent) {
  // Walks child windows in z-order, skipping hidden and disabled ones. A WS_EX_CONTROLPARENT
  // container is searched but never returned itself.
  for (HWND w = ::GetWindow(parent, GW_CHILD); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
    const LONG style = ::GetWindowLongA(w, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    if (style & WS_TABSTOP) return w;
    if (::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      if (HWND inner = FirstTabStop(w)) return inner;
    }
  }
  return nullptr;
}

}  // namespace

TButton* TForm::DefaultButton() {
  return FindDefaultButton(this);
}

void TForm::FocusFirstControl() {
  HWND first = FirstTabStop(Handle());
  ::SetFocus(first != nullptr ? first : Handle());
}

void TForm::SetBackgroundPainter(BackgroundPainter painter) {
  background_ = std::move(painter);
  Invalidate();
}

void TForm::PaintBackground(HDC dc, const RECT& client) {
  // A painter replaces the inherited fill entirely. SetBackgroundPainter invalidates so the next
  // paint uses it.
  if (background_) {
    background_(dc, client);
  } else {
    TWinControl::PaintBackground(dc, client);
  }
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  static const UINT describeMessage = ::RegisterWindowMessageA(kDescribeFormMessage);
  // The message is registered once. A zero result means registration failed, and the test keeps
  // message 0 from matching.
  if (msg == describeMessage && describeMessage != 0) {
    // wp carries the requesting window. The reply holds the text without a terminating zero, and
    // SendMessage waits for the receiver, so the locals outlive their use.
    const std::string json = DescribeForm(*this);
    COPYDATASTRUCT data{kDescribeFormReply, static_cast<DWORD>(json.size()), const_cast<char*>(json.data())};
    ::SendMessageA(reinterpret_cast<HWND>(wp), WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()),
                   reinterpret_cast<LPARAM>(&data));
    return 1;
  }
  switch (msg) {
    case WM_CLOSE:
      // Returning 0 without the default handler keeps the window alive; Close decides.
      Close();
      return 0;
    case WM_QUERYENDSESSION:
      return CloseQuery() ? TRUE : FALSE;
    case WM_ACTIVATE:
      // On deactivation the focused child is remembered. On reactivation it is restored if it is
      // still a live, enabled, visible child, else the first tab stop gets the focus. Returning 0
      // skips the default handling, which would move the focus to the form itself.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(Handle(), focus)) lastFocus_ = focus;
      } else if (!::IsIconic(Handle())) {
        if (lastFocus_ != nullptr && ::IsWindow(lastFocus_) && ::IsChild(Handle(), lastFocus_) &&
            ::IsWindowEnabled(lastFocus_) && ::IsWindowVisible(lastFocus_)) {
          ::SetFocus(lastFocus_);
        } else {
          FocusFirstControl();
        }
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // The default handler runs first, so the new placement is in effect before the bounds are
      // read back.
      LRESULT r = DefaultHandler(msg, wp, lp);
      UpdateBoundsFromWindow();
      return r;
    }
    default:
      break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// TApplication

const TClassInfo& TApplication::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TApplication>("TApplication", &TComponent::StaticClassInfo()).Build();
  return info;
}

namespace {

constexpr char kApplicationClass[] = "TApplication";

LRESULT CALLBACK ApplicationWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    // A close from the taskbar goes through the main form's own close request.
    if (Application != nullptr && Application->MainForm() != nullptr) {
      // Catching here keeps exceptions from leaving the window procedure. Returning 0 keeps the
      // hidden window from being destroyed.
      try {
        Application->MainForm()->Close();
      } catch (...) {
        HandleHandlerException(std::current_exception());
      }
    }
    return 0;
  }
  return ::DefWindowProcA(window, msg, wp, lp);
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  if (Application == nullptr) Application = this;
}

TApplication::~TApplication() {
  // The hook captures this, so it is cleared before the window and object go. The global is
  // cleared only when it points here.
  DestroyForms();
  plat::SetProcessMessagesHook({});
  window_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  RegisterControlClasses();
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&icc);

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ApplicationWndProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hIcon = ::LoadIconA(wc.hInstance, "MAINICON");
  if (wc.hIcon == nullptr) wc.hIcon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.lpszClassName = kApplicationClass;
  ::RegisterClassExA(&wc);
  // A zero-sized window in the middle of the screen: it carries the title on the taskbar and
  // owns every form.
  window_.reset(::CreateWindowExA(0, kApplicationClass, title_.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                  Screen->Width() / 2, Screen->Height() / 2, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr));
  // Lets platform code pump this application's queue through ProcessMessages.
  plat::SetProcessMessagesHook([this] { ProcessMessages(); });
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (window_) ::SetWindowTextA(window_.get(), title_.c_str());
}

std::string TApplication::ExeName() const {
  char path[MAX_PATH * 2] = {};
  // n excludes the terminating zero, so the string holds exactly the path.
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof(path));
  return std::string(path, n);
}

void TApplication::Run() {
  // The taskbar window is shown without activation. An exception while showing the main form is
  // reported and the loop still runs.
  if (window_) ::ShowWindow(window_.get(), SW_SHOWNOACTIVATE);
  try {
    if (mainForm_ != nullptr) mainForm_->SetVisible(true);
  } catch (...) {
    HandleException(std::current_exception());
  }
  while (!terminated_) {
    MSG msg;
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    // GetMessage returns 0 for WM_QUIT and -1 on error, and both end the loop.
    if (got == 0 || got == -1) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

void TApplication::ProcessMessages() {
  MSG msg;
  // A WM_QUIT taken here never reaches Run's GetMessage, so it is recorded in terminated_. The
  // rest of the queue is still drained, and Run stops at its next check.
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      continue;
    }
    Dispatch(msg);
  }
}

void TApplication::ProcessPaintMessages() {
  // A window whose update region its painting never clears would come back at once; the bound
  // keeps such a window from holding the caller.
  constexpr int kMostPaintsAtOnce = 64;
  MSG msg;
  // The look that finds nothing left is the one that puts the painted surface on the screen.
  for (int i = 0; i < kMostPaintsAtOnce && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT);
       ++i) {
    ::DispatchMessageA(&msg);
  }
}

void TApplication::WaitPainted(uint32_t ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    ProcessPaintMessages();
    // Unsigned subtraction survives the tick counter's wraparound. The wait lasts until paint work
    // arrives or the remaining time runs out: with ms = 500 and 120 elapsed, at most 380.
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= ms) return;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_PAINT);
  }
}

void TApplication::Dispatch(MSG& msg) {
  try {
    // A Click run by IsDialogKey may throw; it is reported and the message dropped. Messages
    // passed on are translated so key presses yield WM_CHAR.
    if (IsDialogKey(msg)) return;
  } catch (...) {
    HandleException(std::current_exception());
    return;
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageA(&msg);
}

bool TApplication::IsDialogKey(MSG& msg) {
  if (msg.hwnd == nullptr) return false;
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(root));
  if (form == nullptr) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    // The focused button takes Enter; otherwise the form's default button does.
    auto* focused = dynamic_cast<TButton*>(TWinControl::FromHandle(::GetFocus()));
    // With neither a usable focused button nor a default button, the key-down goes on to the
    // focused control.
    TButton* target = (focused != nullptr && focused->CanFocus()) ? focused : form->DefaultButton();
    if (target == nullptr) return false;
    target->Click();
    return true;
  }
  // Enter's character and release are swallowed even when the key-down found no button.
  if ((msg.message == WM_CHAR || msg.message == WM_KEYUP) && msg.wParam == VK_RETURN) return true;
  // Any other key goes to the system's dialog navigation for the top-level window.
  return ::IsDialogMessageA(root, &msg) != FALSE;
}

void TApplication::Terminate() {
  ::PostQuitMessage(0);
}

void TApplication::Minimize() {
  if (window_) ::ShowWindow(window_.get(), SW_MINIMIZE);
}

std::string TApplication::ExceptionText(std::exception_ptr error) {
  try {
    // A null pointer and any exception not derived from std::exception both give the fixed text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown exception";
}

std::string TApplication::WithFullStop(std::string text) {
  // This compares byte values: "Failed" becomes "Failed." because 'd' sorts after '.', while
  // "Done!" and "Error." stay unchanged.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

void TApplication::HandleException(std::exception_ptr error) {
  // The box runs its own loop, where another handler can throw. inException_ drops that nested
  // error instead of stacking boxes.
  if (inException_) return;
  inException_ = true;
  const std::string text = WithFullStop(ExceptionText(error));
  HWND owner = ::GetActiveWindow();
  ::MessageBoxA(owner != nullptr ? owner : window_.get(), text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
  inException_ = false;
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    // mainForm_ is cleared before the delete, so it never points at a freed form. An OnDestroy
    // exception is reported and freeing continues, and the caller's reference is nulled first.
    Entry entry = forms_.back();
    forms_.pop_back();
    if (entry.form == mainForm_) mainForm_ = nullptr;
    try {
      entry.form->DoDestroy();
    } catch (...) {
      HandleException(std::current_exception());
    }
    entry.clear_reference();
    delete entry.form;
  }
}

}  // namespace vlq
