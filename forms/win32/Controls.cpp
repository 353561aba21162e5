/*
 * Implements the control tree over Win32. TControl stores position, caption, colour and font, and
 * it resolves ParentColor and ParentFont by asking its parent on each call. TWinControl registers
 * one window class per control class name and binds each window to its object in StaticWndProc
 * through GWLP_USERDATA. It forwards messages to the virtual WndProc and paints owner-drawn
 * windows, graphic children included, through an off-screen bitmap. Setters store the value first
 * and touch the window only when a handle exists, so calls made before CreateHandle just record
 * state.
 */
#include "Controls.h"

#include <algorithm>
#include <exception>
#include <map>

#include "Forms.h"

namespace vlq {

// ---------------------------------------------------------------------------------------------
// TControl

const TClassInfo& TControl::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TControl>("TControl", &TComponent::StaticClassInfo())
                                     .Int("Left", &TControl::Left, &TControl::SetLeft)
                                     .Int("Top", &TControl::Top, &TControl::SetTop)
                                     .Int("Width", &TControl::Width, &TControl::SetWidth)
                                     .Int("Height", &TControl::Height, &TControl::SetHeight)
                                     .String("Caption", &TControl::Caption, &TControl::SetCaption)
                                     .Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled)
                                     .Default(1)
                                     .Bool("Visible", &TControl::Visible, &TControl::SetVisible)
                                     .Default(1)
                                     .Int("Color", &TControl::Color, &TControl::SetColor)
                                     .Idents(ColorIdents())
                                     .Default(clBtnFace)
                                     .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor)
                                     .Default(1)
                                     .Object("Font", &TControl::Font)
                                     .Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont)
                                     .Default(1)
                                     .Event("OnClick", &TControl::OnClick)
                                     .Build();
  return info;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // Any change made through Font() turns ParentFont off, so setting Font.Color detaches the
  // control from its parent's font.
  font_.OnChange = [this](TFont&) {
    parentFont_ = false;
    FontChanged();
  };
}

TControl::~TControl() {
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // The old area is invalidated while the control is still linked, because a graphic control
  // invalidates through its parent.
  if (parent_ != nullptr) {
    Invalidate();
    parent_->RemoveControl(this);
  }
  if (parent != nullptr) parent->InsertControl(this);
  ParentChanged();
  // A windowed control moved onto a parent that already has a window gets its own window at once,
  // and the siblings' tab order is then reapplied. Otherwise the window waits for the parent's
  // CreateHandle.
  if (auto* self = dynamic_cast<TWinControl*>(this); self && parent && parent->HandleAllocated()) {
    self->CreateHandle();
    parent->ApplyTabOrder();
  }
  Invalidate();
}

void TControl::SetParentComponent(TComponent* parent) {
  if (auto* p = dynamic_cast<TWinControl*>(parent)) SetParent(p);
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  // This is the root of the parent chain, or nullptr when that root is not a TForm.
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Invalidating before and after the change repaints both the old area and the new one. Only a
  // size change calls TextChanged, so a move alone never makes a label resize itself.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  Invalidate();
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (resized) TextChanged();
  Invalidate();
}

void TControl::SetCaption(const std::string& text) {
  if (text == caption_) return;
  caption_ = text;
  TextChanged();
  if (auto* self = dynamic_cast<TWinControl*>(this)) self->SyncWindowText();
  Invalidate();
}

void TControl::SetEnabled(bool v) {
  enabled_ = v;
  Invalidate();
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Invalidate();
}

void TControl::SetColor(TColor v) {
  color_ = v;
  parentColor_ = false;
  Invalidate();
}

void TControl::SetParentColor(bool v) {
  parentColor_ = v;
  Invalidate();
}

TColor TControl::EffectiveColor() const {
  // The lookup walks up while each level inherits. A label and a panel that both have ParentColor,
  // sitting on a form, return the form's own color_, since the form has no parent.
  if (parentColor_ && parent_ != nullptr) return parent_->EffectiveColor();
  return color_;
}

void TControl::SetParentFont(bool v) {
  if (v == parentFont_) return;
  parentFont_ = v;
  FontChanged();
}

const TFont& TControl::EffectiveFont() const {
  if (parentFont_ && parent_ != nullptr) return parent_->EffectiveFont();
  return font_;
}

HFONT TControl::GdiFont() const {
  // The font is built on first use and cached; FontChanged resets the cache so the next call
  // rebuilds it from the current effective font.
  if (!gdiFont_) gdiFont_ = CreateFontFor(EffectiveFont());
  return static_cast<HFONT>(gdiFont_.get());
}

void TControl::FontChanged() {
  gdiFont_.reset();
  TextChanged();
  Invalidate();
}

void TControl::ParentChanged() {
  // Only inherited properties need work here; a control with its own font or colour ignores the
  // parent's change.
  if (parentFont_) FontChanged();
  if (parentColor_) Invalidate();
}

void TControl::Invalidate() {}
void TControl::Repaint() {}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl

const TClassInfo& TGraphicControl::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TGraphicControl>("TGraphicControl", &TControl::StaticClassInfo()).Build();
  return info;
}

void TGraphicControl::Invalidate() {
  TWinControl* parent = Parent();
  if (parent == nullptr || !parent->HandleAllocated()) return;
  // BoundsRect is already in the parent's client coordinates. Erase is FALSE because an
  // owner-drawing parent paints its background in PaintHandler.
  RECT r = BoundsRect();
  ::InvalidateRect(parent->Handle(), &r, FALSE);
}

void TGraphicControl::Repaint() {
  Invalidate();
  if (Parent() != nullptr && Parent()->HandleAllocated()) ::UpdateWindow(Parent()->Handle());
}

// ---------------------------------------------------------------------------------------------
// TWinControl

const TClassInfo& TWinControl::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TWinControl>("TWinControl", &TControl::StaticClassInfo())
                                     .Int("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
                                     .Default(-1)
                                     .Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
                                     .Build();
  return info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The children outlive this part of the object (the owner frees them later), so they must no
  // longer point here; and the window must not call back into a half-destroyed object.
  for (TControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  if (handle_) {
    ::SetWindowLongPtrA(handle_.get(), GWLP_USERDATA, 0);
    handle_.reset();
  }
}

HWND TWinControl::Handle() {
  // Asking for the handle creates the window, and through CreateParams it creates the parent's
  // window first if needed.
  if (!handle_) CreateHandle();
  return handle_.get();
}

void TWinControl::InsertControl(TControl* control) {
  // Appending keeps creation order, which is the paint order of graphic children and the tab order
  // of unnumbered windowed ones.
  controls_.push_back(control);
  control->parent_ = this;
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  control->parent_ = nullptr;
}

void TWinControl::CreateParams(TCreateParams& params) {
  // Each control class gets a window class of its own name; BaseClass stays nullptr unless a
  // subclass sets it.
  params.ClassName = ClassName();
  params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  if (tabStop_) params.Style |= WS_TABSTOP;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  if (Parent() != nullptr) params.WndParent = Parent()->Handle();
}

namespace {

// Window class name -> the system class procedure it superclasses (nullptr for own classes).
std::map<std::string, WNDPROC>& RegisteredClasses() {
  static std::map<std::string, WNDPROC> classes;
  return classes;
}

}  // namespace

void TWinControl::RegisterClassFor(const TCreateParams& params, WNDPROC* baseProc) {
  auto& classes = RegisteredClasses();
  // A class name is registered once per process, and later windows of that class reuse the
  // recorded system procedure.
  if (auto it = classes.find(params.ClassName); it != classes.end()) {
    *baseProc = it->second;
    return;
  }
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  WNDPROC base = nullptr;
  if (params.BaseClass != nullptr) {
    // Superclass: the system control's look and behaviour under our procedure and our name.
    ::GetClassInfoExA(nullptr, params.BaseClass, &wc);
    base = wc.lpfnWndProc;
    wc.cbSize = sizeof(wc);
  } else {
    wc.style = params.ClassStyle;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  }
  // Every class registered here uses StaticWndProc, and FromHandle relies on that to recognise
  // this library's windows.
  wc.lpfnWndProc = StaticWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = params.ClassName.c_str();
  wc.hbrBackground = nullptr;
  ::RegisterClassExA(&wc);
  classes.emplace(params.ClassName, base);
  *baseProc = base;
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  TCreateParams params;
  CreateParams(params);
  RegisterClassFor(params, &baseProc_);
  // Passing this as the creation parameter lets StaticWndProc bind the object and set handle_ at
  // WM_NCCREATE, before CreateWindowExA returns.
  HWND window = ::CreateWindowExA(params.ExStyle, params.ClassName.c_str(), Caption().c_str(), params.Style,
                                  params.X, params.Y, params.Width, params.Height, params.WndParent, nullptr,
                                  ::GetModuleHandleA(nullptr), this);
  if (window == nullptr) {
    throw std::runtime_error("Error creating window " + Name() + " (" + ClassName() + ")");
  }
  ::SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(GdiFont()), FALSE);
  // The window receives the control's GDI font first, then CreateWnd runs. The windowed children
  // are created next, in list order, now that their parent window exists, and tab order is applied
  // last.
  CreateWnd();
  for (TControl* c : controls_) {
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
  }
  ApplyTabOrder();
}

void TWinControl::DestroyHandle() {
  handle_.reset();
}

LRESULT CALLBACK TWinControl::StaticWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  TWinControl* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->handle_.reset(window);
  } else {
    self = reinterpret_cast<TWinControl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  }
  // Messages that arrive before WM_NCCREATE, or after the destructor cleared the slot, find no
  // object and go to DefWindowProc.
  if (self == nullptr) return ::DefWindowProcA(window, msg, wp, lp);
  // WM_NCDESTROY is the window's last message. The binding is cleared, and handle_ gives up the
  // handle with release rather than reset, because the window is already being destroyed.
  if (msg == WM_NCDESTROY) {
    LRESULT result = self->DefaultHandler(msg, wp, lp);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    self->handle_.release();
    return result;
  }
  try {
    return self->WndProc(msg, wp, lp);
  } catch (...) {
    HandleHandlerException(std::current_exception());
    return 0;
  }
}

TWinControl* TWinControl::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  // Only windows whose class procedure is StaticWndProc carry a TWinControl in GWLP_USERDATA; for
  // any other window that slot is never read.
  if (reinterpret_cast<WNDPROC>(::GetClassLongPtrA(window, GCLP_WNDPROC)) != &StaticWndProc) return nullptr;
  return reinterpret_cast<TWinControl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wp, LPARAM lp) {
  if (baseProc_ != nullptr) return ::CallWindowProcA(baseProc_, handle_.get(), msg, wp, lp);
  return ::DefWindowProcA(handle_.get(), msg, wp, lp);
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // A control's WM_COMMAND carries its window in lParam, while menus and accelerators send 0
      // and fall through. HIWORD(wp) is the notification code.
      if (lp != 0) {
        if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lp))) {
          child->ReflectedCommand(HIWORD(wp));
          return 0;
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(lp))) {
        return reinterpret_cast<LRESULT>(child->ReflectedCtlColor(reinterpret_cast<HDC>(wp)));
      }
      break;
    case WM_ERASEBKGND:
      // Returning 1 reports the background as erased, because PaintHandler paints it into the
      // off-screen bitmap; erasing on screen first would flicker.
      if (ownerDraws_) return 1;
      break;
    case WM_PAINT:
      if (ownerDraws_) {
        PaintHandler();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefaultHandler(msg, wp, lp);
}

HBRUSH SolidBrushFor(BrushHandle& cache, COLORREF& cached, COLORREF color) {
  // A new brush is made only when none exists or the colour differs, and the cache keeps ownership
  // of the brush it returns.
  if (!cache || cached != color) {
    cache.reset(::CreateSolidBrush(color));
    cached = color;
  }
  return static_cast<HBRUSH>(cache.get());
}

HBRUSH TWinControl::ReflectedCtlColor(HDC dc) {
  // Sets the colours on the DC the system control draws with, and returns the brush that fills its
  // background.
  const COLORREF back = ColorToRGB(EffectiveColor());
  ::SetBkColor(dc, back);
  ::SetTextColor(dc, ColorToRGB(EffectiveFont().Color()));
  return SolidBrushFor(brush_, brushColor_, back);
}

void TWinControl::PaintBackground(HDC dc, const RECT& client) {
  FillSolid(dc, client, ColorToRGB(EffectiveColor()));
}

void TWinControl::PaintHandler() {
  PaintScope ps(handle_.get());
  RECT client;
  ::GetClientRect(handle_.get(), &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;

  // The bitmap uses client coordinates, so the dirty rectangle is copied back at the same
  // position.
  MemoryDC mem(ps.get(), w, h);
  SavedDC saved(mem.get());
  ::SelectObject(mem.get(), GdiFont());
  ::SetBkMode(mem.get(), TRANSPARENT);

  // Background, face, then graphic children on top, and only the dirty rectangle reaches the
  // screen.
  PaintBackground(mem.get(), client);
  PaintWindow(mem.get(), client);
  PaintControls(mem.get(), ps.dirty());

  const RECT& d = ps.dirty();
  ::BitBlt(ps.get(), d.left, d.top, d.right - d.left, d.bottom - d.top, mem.get(), d.left, d.top, SRCCOPY);
}

void TWinControl::PaintControls(HDC dc, const RECT& dirty) {
  for (TControl* c : controls_) {
    // Windowed children paint their own windows, so only visible graphic children that overlap the
    // dirty area are drawn here.
    if (!c->IsGraphic() || !c->Visible()) continue;
    RECT bounds = c->BoundsRect();
    RECT overlap;
    if (!::IntersectRect(&overlap, &bounds, &dirty)) continue;
    // Clip, origin and font are set per child, so each child paints at 0,0 inside its own bounds.
    SavedDC saved(dc);
    ::IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    ::OffsetViewportOrgEx(dc, bounds.left, bounds.top, nullptr);
    ::SelectObject(dc, c->GdiFont());
    ::SetBkMode(dc, TRANSPARENT);
    c->Paint(dc);
  }
}

void TWinControl::ApplyTabOrder() {
  if (!handle_) return;
  std::vector<TWinControl*> order;
  for (TControl* c : controls_) {
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) order.push_back(w);
  }
  // Explicit tab orders first, by value; the rest keep their creation order behind them.
  std::stable_sort(order.begin(), order.end(), [](const TWinControl* a, const TWinControl* b) {
    const bool aSet = a->tabOrder_ >= 0;
    const bool bSet = b->tabOrder_ >= 0;
    // Example: children A, B, C, D with tab orders 2, -1, 0, -1 end up as C, A, B, D. Two
    // unnumbered children compare equal, so stable_sort keeps their list order.
    if (aSet != bSet) return aSet;
    return aSet && a->tabOrder_ < b->tabOrder_;
  });
  // Each window is placed right after the previous one in z-order, which is the order dialog-style
  // Tab navigation follows.
  HWND after = HWND_TOP;
  for (TWinControl* w : order) {
    ::SetWindowPos(w->handle_.get(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = w->handle_.get();
  }
}

void TWinControl::SetTabOrder(int32_t v) {
  tabOrder_ = v;
  // Siblings are reordered through the parent, whose ApplyTabOrder does nothing before its window
  // exists.
  if (Parent() != nullptr) Parent()->ApplyTabOrder();
}

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TControl::SetBounds(left, top, width, height);
  if (handle_) ::MoveWindow(handle_.get(), Left(), Top(), Width(), Height(), TRUE);
}

void TWinControl::SetEnabled(bool v) {
  TControl::SetEnabled(v);
  if (handle_) ::EnableWindow(handle_.get(), v ? TRUE : FALSE);
}

void TWinControl::SetVisible(bool v) {
  if (v == Visible()) return;
  TControl::SetVisible(v);
  if (handle_) ::ShowWindow(handle_.get(), v ? SW_SHOW : SW_HIDE);
}

void TWinControl::Invalidate() {
  // Owner-drawn windows skip the erase, since PaintHandler paints their whole background.
  if (handle_) ::InvalidateRect(handle_.get(), nullptr, ownerDraws_ ? FALSE : TRUE);
}

void TWinControl::Repaint() {
  if (!handle_) return;
  ::RedrawWindow(handle_.get(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool TWinControl::Focused() const {
  return handle_ && ::GetFocus() == handle_.get();
}

bool TWinControl::CanFocus() const {
  // Every ancestor up to the root must be visible and enabled; the stored flags are checked, not
  // the window states.
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  if (handle_) ::SetFocus(handle_.get());
}

void TWinControl::SyncWindowText() {
  if (handle_) ::SetWindowTextA(handle_.get(), Caption().c_str());
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  if (handle_) ::SendMessageA(handle_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(GdiFont()), TRUE);
  // Children are told after this window takes the new font. Those with ParentFont on run
  // FontChanged in turn, so the change cascades down the tree.
  for (TControl* c : controls_) c->ParentChanged();
}

void TWinControl::UpdateBoundsFromWindow() {
  if (!handle_) return;
  RECT r;
  ::GetWindowRect(handle_.get(), &r);
  // GetWindowRect gives screen coordinates. A child window's RECT is mapped, as two POINTs, into
  // its parent's client area, while a top-level window keeps screen coordinates.
  if (HWND parent = ::GetParent(handle_.get());
      parent != nullptr && (::GetWindowLongA(handle_.get(), GWL_STYLE) & WS_CHILD)) {
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  // The fields are written directly, bypassing SetBounds, so nothing is moved or invalidated in
  // return.
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
}

}  // namespace vlq
