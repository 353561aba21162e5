// The control tree over raw Win32.
//
// TControl is anything with a position inside a parent. Two kinds exist, as in the form streams:
//  - TGraphicControl has no window. Its parent paints it, after the parent's background and in
//    creation order, so labels and bevels can sit on a gradient without a window of their own.
//  - TWinControl owns a window. Every window the library creates belongs to a class registered with
//    the one static window procedure below, which binds the object at WM_NCCREATE and forwards to
//    the virtual WndProc. Standard controls (buttons, check boxes) are superclassed under the
//    control's own class name ("TButton"), so they bind the same way and their parent reflects
//    WM_COMMAND and WM_CTLCOLOR* back to them.
//
// Windows are created after a form's stream has been read (CreateHandle walks the tree), so the
// stream's property order never matters; a setter called later applies to the live window at once.
// An exception that leaves a handler inside the window procedure goes to the application's
// default handler and never unwinds through Win32.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "WinGraphics.h"
#include "WinHandles.h"

namespace vlq {

class TWinControl;
class TForm;

// Components that hold a thread or a timer and must go quiet before their form is taken apart
// (its handlers may belong to the part of the form that is destroyed first).
class IFormBound {
 public:
  virtual ~IFormBound() = default;
  virtual void FormDestroying() = 0;
};

class TControl : public TComponent {
  VLQ_PUBLISHED(TControl)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  // The form this control sits on (itself for a form), or nullptr.
  TForm* ParentForm() const;

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& text);

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  TColor Color() const { return color_; }
  void SetColor(TColor v);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  // The colour the control paints with: its own, or its parent's while ParentColor holds.
  TColor EffectiveColor() const;

  TFont* Font() { return &font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);
  // The font the control draws with: its own, or its parent's while ParentFont holds.
  const TFont& EffectiveFont() const;
  // The GDI font of EffectiveFont(), kept until the font changes.
  HFONT GdiFont() const;

  // Marks the control's area for painting.
  virtual void Invalidate();
  // Paints the control now, not at the next idle moment.
  virtual void Repaint();
  void Refresh() { Repaint(); }

  TNotifyEvent OnClick;

  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override;

  // Draws a graphic control onto dc, whose origin is the control's top-left corner.
  virtual void Paint(HDC dc) {}
  // True for controls without a window of their own.
  virtual bool IsGraphic() const { return false; }
  // The form's stream has been read completely (sizes that follow the text settle here).
  virtual void FormLoaded() {}

 protected:
  // Called after the caption, the font or the size changed (labels size themselves here).
  virtual void TextChanged() {}
  virtual void FontChanged();
  virtual void Click();
  // The parent's font or colour changed.
  virtual void ParentChanged();

  friend class TWinControl;

 private:
  TWinControl* parent_ = nullptr;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = true;
  bool parentFont_ = true;
  TFont font_;
  mutable FontHandle gdiFont_;
};

class TGraphicControl : public TControl {
  VLQ_PUBLISHED(TGraphicControl)
 public:
  using TControl::TControl;
  bool IsGraphic() const override { return true; }
  void Invalidate() override;
  void Repaint() override;
};

// What CreateParams fills before the window is created.
struct TCreateParams {
  std::string ClassName;            // the window class registered for this control
  const char* BaseClass = nullptr;  // a system class this one superclasses, or nullptr
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  UINT ClassStyle = CS_DBLCLKS;
};

class TWinControl : public TControl {
  VLQ_PUBLISHED(TWinControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  HWND Handle();
  bool HandleAllocated() const { return static_cast<bool>(handle_); }
  // Creates this control's window and, below it, the windows of every windowed child.
  void CreateHandle();
  void DestroyHandle();

  int32_t TabOrder() const { return tabOrder_; }
  void SetTabOrder(int32_t v);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v) { tabStop_ = v; }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(static_cast<size_t>(i)); }

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetEnabled(bool v) override;
  void SetVisible(bool v) override;
  void Invalidate() override;
  void Repaint() override;

  bool Focused() const;
  virtual bool CanFocus() const;
  void SetFocus();

  // The object bound to a window of this library, or nullptr for any other window.
  static TWinControl* FromHandle(HWND window);

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Runs once the window exists (fonts, texts and states that need the window).
  virtual void CreateWnd() {}
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  // The window class's own behaviour: DefWindowProc, or the superclassed system control's.
  LRESULT DefaultHandler(UINT msg, WPARAM wp, LPARAM lp);

  // Paints the background of the client area (solid colour by default).
  virtual void PaintBackground(HDC dc, const RECT& client);
  // Paints the window's own face after its background and before its graphic children.
  virtual void PaintWindow(HDC dc, const RECT& client) {}
  // WM_PAINT for windows this library paints itself: background, face, graphic children, through
  // one off-screen bitmap so repeated repaints do not flicker.
  void PaintHandler();
  void PaintControls(HDC dc, const RECT& dirty);

  // Notifications the parent reflects to the control that sent them.
  virtual void ReflectedCommand(WORD code) {}
  virtual HBRUSH ReflectedCtlColor(HDC dc);

  // Applies the window text, the font and the enabled state to the live window.
  void SyncWindowText();
  void FontChanged() override;
  // Takes the window's real position and size into Left/Top/Width/Height (after the system moved
  // or sized it: a maximised or centred form).
  void UpdateBoundsFromWindow();

  bool ownerDraws_ = true;  // false for superclassed system controls, which paint themselves

 private:
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void ApplyTabOrder();
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
  static void RegisterClassFor(const TCreateParams& params, WNDPROC* baseProc);

  friend class TControl;

  WindowHandle handle_;
  WNDPROC baseProc_ = nullptr;
  std::vector<TControl*> controls_;
  int32_t tabOrder_ = -1;
  bool tabStop_ = false;
  mutable BrushHandle brush_;
  mutable COLORREF brushColor_ = 0;
};

// The application's default handler for an exception that left an event handler (Forms.cpp).
void HandleHandlerException(std::exception_ptr error);

// The solid brush of a colour, cached per control for WM_CTLCOLOR* answers.
HBRUSH SolidBrushFor(BrushHandle& cache, COLORREF& cached, COLORREF color);

}  // namespace vlq
