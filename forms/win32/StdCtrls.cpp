/*
 * Implements the standard controls and publishes their properties through static TClassInfo tables
 * built with TPublisher. Buttons and check boxes superclass the system "BUTTON" class: their state
 * is stored in a field and pushed to the window once it exists, and command notifications come
 * back through ReflectedCommand. Labels and bevels paint themselves through Paint. Group boxes and
 * panels draw their frames and caption in PaintWindow with the shared GDI helpers. Labels size
 * themselves from LayoutText, which is the same layout that DrawCaption later draws.
 */
#include "StdCtrls.h"

#include "Forms.h"

namespace vlq {

namespace {

// Index order matches TAlignment, so a stored alignment value selects its name.
const std::vector<std::string> kAlignmentNames = {"taLeftJustify", "taRightJustify", "taCenter"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLabel

const TClassInfo& TLabel::StaticClassInfo() {
  // Built once, on first use. Each Default applies to the property published just before it; the 1
  // for AutoSize matches autoSize_ starting true.
  static const TClassInfo info =
      TPublisher<TLabel>("TLabel", &TGraphicControl::StaticClassInfo())
          .Enum("Alignment", kAlignmentNames, &TLabel::Alignment, &TLabel::SetAlignment)
          .Bool("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize)
          .Default(1)
          .Bool("Transparent", &TLabel::Transparent, &TLabel::SetTransparent)
          .Bool("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap)
          .Build();
  return info;
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 13);
}

void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  // Turning AutoSize on resizes at once. Turning it off keeps the current bounds.
  AdjustBounds();
}

void TLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  AdjustBounds();
  // Wrapping changes the layout even with AutoSize off, so the label is repainted as well.
  Invalidate();
}

void TLabel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}

void TLabel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}

void TLabel::FormLoaded() {
  // AdjustBounds does nothing while the form loads, so the size is settled here once all
  // properties are read.
  AdjustBounds();
}

void TLabel::TextChanged() {
  AdjustBounds();
}

TextBlock TLabel::Layout(HDC dc) const {
  // A wrap width of 0 means no wrapping. When wrapping, the current width is the limit, so the
  // text reflows to the label's width.
  return LayoutText(dc, Caption(), wordWrap_ ? Width() : 0);
}

void TLabel::AdjustBounds() {
  // adjusting_ makes any call that arrives while SetBounds below runs return at once, instead of
  // measuring again.
  if (!autoSize_ || adjusting_) return;
  // While the form is still loading, the font, caption and wrap settings may not all be in place
  // yet.
  if (TForm* form = ParentForm(); form != nullptr && form->Loading()) return;
  adjusting_ = true;
  TextBlock block;
  {
    // Text is measured on a screen DC with the label's font selected. The old object is put back
    // before the DC is released.
    const WindowDC screen(nullptr);
    HGDIOBJ old = ::SelectObject(screen.get(), GdiFont());
    block = Layout(screen.get());
    ::SelectObject(screen.get(), old);
  }
  // With wrapping on, the width is kept and only the height follows the text. For example, two
  // lines of height 13 give a height of 26.
  SetBounds(Left(), Top(), wordWrap_ ? Width() : block.Width, block.Height);
  adjusting_ = false;
}

void TLabel::DrawCaption(HDC dc, const RECT& rect, COLORREF color) const {
  // Indexed by TAlignment: taLeftJustify 0, taRightJustify 1, taCenter 2.
  static constexpr TextAlign kAlign[] = {TextAlign::Left, TextAlign::Right, TextAlign::Center};
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, color);
  DrawTextBlock(dc, Layout(dc), rect, kAlign[alignment_]);
}

void TLabel::Paint(HDC dc) {
  const RECT r{0, 0, Width(), Height()};
  // A transparent label skips the fill, leaving whatever lies beneath it.
  if (!transparent_) FillSolid(dc, r, ColorToRGB(EffectiveColor()));
  if (Enabled()) {
    DrawCaption(dc, r, ColorToRGB(EffectiveFont().Color()));
  } else {
    // A disabled caption is drawn embossed: a highlight copy one pixel down and right, then the
    // shadow-coloured text over it. This order matters, because the second draw must cover the
    // first.
    RECT shadow{1, 1, r.right + 1, r.bottom + 1};
    DrawCaption(dc, shadow, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawCaption(dc, r, ::GetSysColor(COLOR_BTNSHADOW));
  }
}

// ---------------------------------------------------------------------------------------------
// TBevel

const TClassInfo& TBevel::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TBevel>("TBevel", &TGraphicControl::StaticClassInfo())
          .Enum("Shape",
                {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
                &TBevel::Shape, &TBevel::SetShape)
          .Enum("Style", {"bsLowered", "bsRaised"}, &TBevel::Style, &TBevel::SetStyle)
          .Build();
  return info;
}

void TBevel::SetShape(TBevelShape v) {
  shape_ = v;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
  style_ = v;
  Invalidate();
}

void TBevel::Paint(HDC dc) {
  // Both flags come from style_, so bsRaised simply inverts the colours of every shape.
  const bool lowered = style_ == bsLowered;
  const int w = Width();
  const int h = Height();
  switch (shape_) {
    case bsBox:
      DrawBevelFrame(dc, RECT{0, 0, w, h}, lowered);
      break;
    case bsFrame:
      // bsFrame overlaps two frames offset by one pixel in opposite styles, giving an etched
      // double line.
      DrawBevelFrame(dc, RECT{0, 0, w - 1, h - 1}, lowered);
      DrawBevelFrame(dc, RECT{1, 1, w, h}, !lowered);
      break;
    case bsTopLine:
      DrawBevelLine(dc, 0, 0, w, lowered);
      break;
    case bsBottomLine:
      // A bevel line is two rows tall, so the bottom line starts two rows above the bottom edge.
      DrawBevelLine(dc, 0, h - 2, w, lowered);
      break;
    case bsLeftLine:
      // Vertical lines are drawn as two-pixel-wide frames, because DrawBevelLine only draws
      // horizontal lines.
      DrawBevelFrame(dc, RECT{0, 0, 2, h}, lowered);
      break;
    case bsRightLine:
      DrawBevelFrame(dc, RECT{w - 2, 0, w, h}, lowered);
      break;
    case bsSpacer:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// TButton

const TClassInfo& TButton::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TButton>("TButton", &TWinControl::StaticClassInfo())
                                     .Bool("Default", &TButton::Default, &TButton::SetDefault)
                                     .Build();
  return info;
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  ownerDraws_ = false;
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

void TButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.BaseClass = "BUTTON";
  // The default style is fixed at window creation. SetDefault changes it on a live window instead.
  params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool v) {
  default_ = v;
  if (HandleAllocated()) {
    ::SendMessageA(Handle(), BM_SETSTYLE, default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void TButton::ReflectedCommand(WORD code) {
  // Other notifications, such as focus changes, are ignored.
  if (code == BN_CLICKED) Click();
}

void TButton::Click() {
  TWinControl::Click();
}

// ---------------------------------------------------------------------------------------------
// TCheckBox

const TClassInfo& TCheckBox::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TCheckBox>("TCheckBox", &TWinControl::StaticClassInfo())
                                     .Bool("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked)
                                     .Build();
  return info;
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  ownerDraws_ = false;
  SetTabStop(true);
  SetBounds(0, 0, 97, 17);
}

void TCheckBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.BaseClass = "BUTTON";
  params.Style |= BS_AUTOCHECKBOX;
}

void TCheckBox::CreateWnd() {
  ::SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TCheckBox::Checked() const {
  return checked_;
}

void TCheckBox::SetChecked(bool v) {
  checked_ = v;
  // Without a handle, the stored value waits for CreateWnd.
  if (HandleAllocated()) ::SendMessageA(Handle(), BM_SETCHECK, v ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::ReflectedCommand(WORD code) {
  if (code != BN_CLICKED) return;
  // The system control toggles itself; keep the property in step, then report the click.
  checked_ = ::SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  Click();
}

// ---------------------------------------------------------------------------------------------
// TGroupBox

const TClassInfo& TGroupBox::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TGroupBox>("TGroupBox", &TWinControl::StaticClassInfo()).Build();
  return info;
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // Tab and arrow keys step into the children as if they sat on the form itself.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TGroupBox::PaintWindow(HDC dc, const RECT& client) {
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  const int textH = tm.tmHeight;
  RECT frame = client;
  // The frame starts half a text line down, so the caption sits across its top edge.
  frame.top += textH / 2;
  // An etched frame: a shadow line with a highlight line just inside and below it.
  DrawBevelFrame(dc, RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, true);
  DrawBevelFrame(dc, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, false);
  if (Caption().empty()) return;
  // The caption rectangle is filled with the background, erasing the frame under the text. It
  // starts at x 8, and the text at x 9 gets one pixel of padding on each side; a 40-pixel caption
  // covers x 8 to 50.
  RECT label{8, 0, 8 + TextWidth(dc, Caption()) + 2, textH};
  FillSolid(dc, label, ColorToRGB(EffectiveColor()));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ColorToRGB(EffectiveFont().Color()));
  DrawTextLine(dc, 9, 0, Caption());
}

// ---------------------------------------------------------------------------------------------
// TPanel

const TClassInfo& TPanel::StaticClassInfo() {
  // One name list serves both bevel properties, since they share TPanelBevel.
  static const std::vector<std::string> bevels = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  static const TClassInfo info =
      TPublisher<TPanel>("TPanel", &TWinControl::StaticClassInfo())
          .Enum("Alignment", kAlignmentNames, &TPanel::Alignment, &TPanel::SetAlignment)
          .Default(taCenter)
          .Enum("BevelInner", bevels, &TPanel::BevelInner, &TPanel::SetBevelInner)
          .Default(bvNone)
          .Enum("BevelOuter", bevels, &TPanel::BevelOuter, &TPanel::SetBevelOuter)
          .Default(bvRaised)
          .Build();
  return info;
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 41);
}

void TPanel::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // As with TGroupBox, keyboard navigation steps into the panel's children.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TPanel::SetBevelOuter(TPanelBevel v) {
  bevelOuter_ = v;
  Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel v) {
  bevelInner_ = v;
  Invalidate();
}

void TPanel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}

void TPanel::PaintWindow(HDC dc, const RECT& client) {
  RECT r = client;
  // The outer bevel is drawn before the inner one. Each lowered or raised bevel draws a one-pixel
  // frame and shrinks the rectangle by one on every side; bvNone and bvSpace draw nothing and
  // leave it unchanged.
  for (TPanelBevel bevel : {bevelOuter_, bevelInner_}) {
    if (bevel == bvLowered || bevel == bvRaised) {
      DrawBevelFrame(dc, r, bevel == bvLowered);
      ::InflateRect(&r, -1, -1);
    }
  }
  static constexpr TextAlign kAlign[] = {TextAlign::Left, TextAlign::Right, TextAlign::Center};
  // Panel captions are never wrapped. Each line break starts a new line.
  const TextBlock block = LayoutText(dc, Caption(), 0);
  // Centres the block vertically. For example, an inner height of 39 and a block of 13 move the
  // top down by 13.
  r.top += (r.bottom - r.top - block.Height) / 2;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ColorToRGB(EffectiveFont().Color()));
  DrawTextBlock(dc, block, r, kAlign[alignment_]);
}

}  // namespace vlq
