/*
 * Implements three decorative components: a gradient fill for a form's background, a caption drawn
 * from glyph outlines, and a progress meter. Each type publishes its properties and their defaults
 * through StaticClassInfo. Each setter stores the value, clamping counts where needed, and then
 * asks for a repaint. TLMDFormFill invalidates its owner form and updates it at once, while the
 * two controls call Invalidate. The fill hooks itself into the owner form's background painting
 * when it is constructed. The label builds a GDI path from its glyphs and paints a gradient
 * through it. The meter paints a gradient clipped to Percent and draws its text in two colours.
 */
#include "LMDControls.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Forms.h"

namespace vlq {

// ---------------------------------------------------------------------------------------------
// TLMDFormFill

const TClassInfo& TLMDFormFill::StaticClassInfo() {
  // The .Default values repeat the initializers of the members in the header, so keep both equal
  // when changing either. Style has no default.
  static const TClassInfo info =
      TPublisher<TLMDFormFill>("TLMDFormFill", &TComponent::StaticClassInfo())
          .Int("Color", &TLMDFormFill::Color, &TLMDFormFill::SetColor)
          .Idents(ColorIdents())
          .Default(clBlack)
          .Int("ColorCount", &TLMDFormFill::ColorCount, &TLMDFormFill::SetColorCount)
          .Default(64)
          .Bool("Enabled", &TLMDFormFill::Enabled, &TLMDFormFill::SetEnabled)
          .Default(1)
          .Int("EndColor", &TLMDFormFill::EndColor, &TLMDFormFill::SetEndColor)
          .Idents(ColorIdents())
          .Default(clWhite)
          .Enum("Style", {"gstHorizontal", "gstVertical"}, &TLMDFormFill::Style, &TLMDFormFill::SetStyle)
          .Build();
  return info;
}

// Only a TForm owner gets the painter, so a fill owned by anything else never paints.
TLMDFormFill::TLMDFormFill(TComponent* owner) : TComponent(owner) {
  // The fill lives exactly as long as its form (it is owned by it), so the form may call back.
  if (auto* form = dynamic_cast<TForm*>(owner)) {
    form->SetBackgroundPainter([this](HDC dc, const RECT& client) { Paint(dc, client); });
  }
}

// When the fill is disabled, the client area gets the owner form's Color, or clBtnFace if the
// owner is not a form. Otherwise the gradient is horizontal for gstHorizontal and vertical for
// anything else.
void TLMDFormFill::Paint(HDC dc, const RECT& client) const {
  if (!enabled_) {
    const auto* form = dynamic_cast<const TForm*>(Owner());
    FillSolid(dc, client, ColorToRGB(form != nullptr ? form->Color() : clBtnFace));
    return;
  }
  FillGradient(dc, client, ColorToRGB(color_), ColorToRGB(endColor_), colorCount_, style_ == gstHorizontal);
}

// UpdateWindow paints before the setter returns, which makes each step of a timer-driven fade
// visible. Without a handle there is nothing to repaint, and the first paint reads the current
// values anyway.
void TLMDFormFill::Changed() {
  auto* form = dynamic_cast<TForm*>(Owner());
  if (form == nullptr || !form->HandleAllocated()) return;
  ::InvalidateRect(form->Handle(), nullptr, FALSE);
  ::UpdateWindow(form->Handle());
}

void TLMDFormFill::SetColor(TColor v) {
  color_ = v;
  Changed();
}
void TLMDFormFill::SetEndColor(TColor v) {
  endColor_ = v;
  Changed();
}
void TLMDFormFill::SetColorCount(int32_t v) {
  // The count is kept within 1..256: 0 becomes 1 and 1000 becomes 256.
  colorCount_ = std::clamp(v, 1, 256);
  Changed();
}
void TLMDFormFill::SetStyle(TLMDGradientStyle v) {
  style_ = v;
  Changed();
}
void TLMDFormFill::SetEnabled(bool v) {
  enabled_ = v;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// TLMDGraphicLabel

const TClassInfo& TLMDGraphicLabel::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TLMDGraphicLabel>("TLMDGraphicLabel", &TGraphicControl::StaticClassInfo())
          .Enum("BevelMode", {"bmNone", "bmStandard", "bmCustom"}, &TLMDGraphicLabel::BevelMode,
                &TLMDGraphicLabel::SetBevelMode)
          .Enum("BevelStyle", {"lsNone", "lsLowered", "lsRaised", "lsSingleLowered", "lsSingleRaised"},
                &TLMDGraphicLabel::BevelStyle, &TLMDGraphicLabel::SetBevelStyle)
          .Int("Factor", &TLMDGraphicLabel::Factor, &TLMDGraphicLabel::SetFactor)
          .Default(100)
          .Int("FillColor", &TLMDGraphicLabel::FillColor, &TLMDGraphicLabel::SetFillColor)
          .Idents(ColorIdents())
          .Default(clRed)
          .Int("FillColorCount", &TLMDGraphicLabel::FillColorCount, &TLMDGraphicLabel::SetFillColorCount)
          .Default(50)
          .Int("FillEndColor", &TLMDGraphicLabel::FillEndColor, &TLMDGraphicLabel::SetFillEndColor)
          .Idents(ColorIdents())
          .Default(clWhite)
          .Enum("Transform", {"tmNone", "tmHalfcircle"}, &TLMDGraphicLabel::Transform,
                &TLMDGraphicLabel::SetTransform)
          .Bool("Transparent", &TLMDGraphicLabel::Transparent, &TLMDGraphicLabel::SetTransparent)
          .Build();
  return info;
}

TLMDGraphicLabel::TLMDGraphicLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 200, 60);
}

void TLMDGraphicLabel::SetTransform(TLMDTransform v) {
  transform_ = v;
  Invalidate();
}
void TLMDGraphicLabel::SetFactor(int32_t v) {
  // A radius of at least 1 keeps the divisions by radius in AddCaptionPath away from zero.
  factor_ = std::max(v, 1);
  Invalidate();
}
void TLMDGraphicLabel::SetFillColor(TColor v) {
  fillColor_ = v;
  Invalidate();
}
void TLMDGraphicLabel::SetFillEndColor(TColor v) {
  fillEndColor_ = v;
  Invalidate();
}
void TLMDGraphicLabel::SetFillColorCount(int32_t v) {
  fillCount_ = std::clamp(v, 1, 256);
  Invalidate();
}
void TLMDGraphicLabel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}
void TLMDGraphicLabel::SetBevelMode(TLMDBevelMode v) {
  bevelMode_ = v;
  Invalidate();
}
void TLMDGraphicLabel::SetBevelStyle(TLMDBevelStyle v) {
  bevelStyle_ = v;
  Invalidate();
}

// Each character is measured on its own, so that it can be placed separately on the arc.
// SetWorldTransform takes effect only in GM_ADVANCED, which Paint sets first. The last glyph's
// transform stays selected, so callers reset it to identity after EndPath.
void TLMDGraphicLabel::AddCaptionPath(HDC dc, int dx, int dy) const {
  const std::string& text = Caption();
  if (text.empty()) return;
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  std::vector<int> advance(text.size());
  int total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    SIZE s{};
    ::GetTextExtentPoint32A(dc, &text[i], 1, &s);
    advance[i] = s.cx;
    total += s.cx;
  }
  ::SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);

  const double width = Width();
  const double cx = width / 2.0 + dx;
  // The baseline lies 2 pixels plus the font's ascent below the top, moved by dy.
  const double baseline = tm.tmAscent + 2.0 + dy;

  if (transform_ == tmNone) {
    // A straight caption wider than width - 4 is squeezed horizontally only. For example, width
    // 200 and total 300 give scale 196/300 ≈ 0.653 and a left edge at 100 - 98 = 2.
    const double scale = total > width - 4 ? (width - 4) / total : 1.0;
    XFORM xf{static_cast<FLOAT>(scale),   0, 0, 1, static_cast<FLOAT>(cx - total * scale / 2.0),
             static_cast<FLOAT>(baseline)};
    ::SetWorldTransform(dc, &xf);
    ::TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    return;
  }

  // The baseline follows an arc of radius R whose highest point is the caption's middle. A caption
  // longer than the arc's chord can hold within the width is narrowed to fit.
  const double radius = factor_;
  // room is the chord the arc may take, which is the width less 4 and less the ascent, and never
  // below 1.
  const double room = std::max(width - 4.0 - tm.tmAscent, 1.0);
  double scale = 1.0;
  const double halfAngle = total / (2.0 * radius);
  // An arc of length total on radius R spans the chord 2R·sin(total/2R), with the half-angle
  // capped at π/2. When that chord exceeds room, the arc length is cut to 2R·asin(room/2R). For
  // example, R = 100, total = 400 and room = 180 give a chord of 200, so scale = 200·asin(0.9)/400
  // ≈ 0.56.
  if (2.0 * radius * std::sin(std::min(halfAngle, std::numbers::pi / 2)) > room) {
    scale = room >= 2.0 * radius ? 1.0 : 2.0 * radius * std::asin(room / (2.0 * radius)) / total;
  }
  double s = -total * scale / 2.0;  // arc length from the middle to the current glyph's left edge
  for (size_t i = 0; i < text.size(); ++i) {
    // mid is the arc length to the centre of the glyph. At theta 0 the glyph sits at (cx,
    // baseline), the top of the circle, and py grows as the glyphs move away from the middle.
    const double mid = s + advance[i] * scale / 2.0;
    const double theta = mid / radius;
    const double px = cx + radius * std::sin(theta);
    const double py = baseline + radius * (1.0 - std::cos(theta));
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    // Rotate the glyph to the arc's tangent (clockwise on screen for positive theta), centred on
    // its point of the arc.
    XFORM xf{static_cast<FLOAT>(c * scale), static_cast<FLOAT>(sn * scale), static_cast<FLOAT>(-sn),
             static_cast<FLOAT>(c),         static_cast<FLOAT>(px),         static_cast<FLOAT>(py)};
    ::SetWorldTransform(dc, &xf);
    ::TextOutA(dc, -advance[i] / 2, 0, &text[i], 1);
    // The position moves on by the scaled width, so glyphs stay adjacent along the squeezed arc.
    s += advance[i] * scale;
  }
}

void TLMDGraphicLabel::Paint(HDC dc) {
  const RECT box{0, 0, Width(), Height()};
  // A transparent label leaves the background as it is; a label with an empty caption shows only
  // the background.
  if (!transparent_) FillSolid(dc, box, ColorToRGB(EffectiveColor()));
  if (Caption().empty()) return;

  SavedDC saved(dc);
  ::SetGraphicsMode(dc, GM_ADVANCED);
  ::SetBkMode(dc, TRANSPARENT);
  const XFORM identity{1, 0, 0, 1, 0, 0};

  // The path is recorded under the glyph transforms, and the transform is reset to identity before
  // filling so that the brush and any later drawing are not rotated.
  auto fillPath = [&](int dx, int dy, COLORREF color) {
    ::BeginPath(dc);
    AddCaptionPath(dc, dx, dy);
    ::EndPath(dc);
    ::SetWorldTransform(dc, &identity);
    BrushHandle brush(::CreateSolidBrush(color));
    HGDIOBJ old = ::SelectObject(dc, brush.get());
    ::FillPath(dc);
    ::SelectObject(dc, old);
  };

  // The bevel: the outline shifted up-left and down-right in the two edge colours, so the letters
  // look pressed into (lowered) or raised from the background.
  const bool bevelled = bevelMode_ != bmNone && bevelStyle_ != lsNone;
  if (bevelled) {
    const bool lowered = bevelStyle_ == lsLowered || bevelStyle_ == lsSingleLowered;
    // lsLowered and lsRaised shift the copies by 2 pixels, and the single styles by 1. bmStandard
    // and bmCustom draw the same bevel. Both bevel copies are filled before the letters, so the
    // letters cover their middle.
    const int depth = (bevelStyle_ == lsLowered || bevelStyle_ == lsRaised) ? 2 : 1;
    const COLORREF dark = ::GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    fillPath(-depth, -depth, lowered ? dark : light);
    fillPath(depth, depth, lowered ? light : dark);
  }

  // The letters themselves: the path becomes the clip region, and the gradient is painted through it.
  ::BeginPath(dc);
  AddCaptionPath(dc, 0, 0);
  ::EndPath(dc);
  ::SetWorldTransform(dc, &identity);
  ::SelectClipPath(dc, RGN_AND);
  FillGradient(dc, box, ColorToRGB(fillColor_), ColorToRGB(fillEndColor_), fillCount_, false);
}

// ---------------------------------------------------------------------------------------------
// TLMDMeter

const TClassInfo& TLMDMeter::StaticClassInfo() {
  // As with the fill, the .Default values repeat the header's initializers; Percent has no
  // default.
  static const TClassInfo info = TPublisher<TLMDMeter>("TLMDMeter", &TGraphicControl::StaticClassInfo())
                                     .Int("BarColor", &TLMDMeter::BarColor, &TLMDMeter::SetBarColor)
                                     .Idents(ColorIdents())
                                     .Default(clNavy)
                                     .Int("BarEndColor", &TLMDMeter::BarEndColor, &TLMDMeter::SetBarEndColor)
                                     .Idents(ColorIdents())
                                     .Default(clAqua)
                                     .Int("ColorCount", &TLMDMeter::ColorCount, &TLMDMeter::SetColorCount)
                                     .Default(236)
                                     .Int("Percent", &TLMDMeter::Percent, &TLMDMeter::SetPercent)
                                     .Enum("TextStyle", {"mtNone", "mtCaption", "mtPercent"},
                                           &TLMDMeter::TextStyle, &TLMDMeter::SetTextStyle)
                                     .Default(mtPercent)
                                     .Build();
  return info;
}

TLMDMeter::TLMDMeter(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 150, 23);
}

// The value is clamped to 0..100, and an unchanged value does not repaint. If Percent is already
// 100, setting 120 repaints nothing.
void TLMDMeter::SetPercent(int32_t v) {
  v = std::clamp(v, 0, 100);
  if (v == percent_) return;
  percent_ = v;
  Invalidate();
}
void TLMDMeter::SetTextStyle(TLMDMeterText v) {
  textStyle_ = v;
  Invalidate();
}
void TLMDMeter::SetBarColor(TColor v) {
  barColor_ = v;
  Invalidate();
}
void TLMDMeter::SetBarEndColor(TColor v) {
  barEndColor_ = v;
  Invalidate();
}
void TLMDMeter::SetColorCount(int32_t v) {
  colorCount_ = std::clamp(v, 1, 256);
  Invalidate();
}

// mtNone gives empty text, which Paint treats as no text to draw.
std::string TLMDMeter::Text() const {
  switch (textStyle_) {
    case mtCaption:
      return Caption();
    case mtPercent:
      return std::to_string(percent_) + "%";
    case mtNone:
      break;
  }
  return {};
}

void TLMDMeter::Paint(HDC dc) {
  const RECT box{0, 0, Width(), Height()};
  DrawBevelFrame(dc, box, true);
  RECT inner{1, 1, Width() - 1, Height() - 1};
  // The frame takes a 1-pixel border, so a meter with a width or height of 2 or less shows only
  // the frame.
  if (inner.right <= inner.left || inner.bottom <= inner.top) return;
  const COLORREF back = ColorToRGB(EffectiveColor());
  FillSolid(dc, inner, back);

  // The gradient spans the whole bar; the part up to Percent shows.
  const int filled = inner.left + (inner.right - inner.left) * percent_ / 100;
  RECT bar{inner.left, inner.top, filled, inner.bottom};
  if (filled > inner.left) {
    SavedDC saved(dc);
    ::IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
    FillGradient(dc, inner, ColorToRGB(barColor_), ColorToRGB(barEndColor_), colorCount_, true);
  }

  const std::string text = Text();
  if (text.empty()) return;
  const TextBlock block = LayoutText(dc, text, 0);
  RECT line = inner;
  // The text block is centred vertically inside the inner area; the line keeps the inner area's
  // bottom.
  line.top += (inner.bottom - inner.top - block.Height) / 2;
  ::SetBkMode(dc, TRANSPARENT);
  // The text is white over the bar and in the font's colour over the empty rest, so it stays
  // readable at every percentage.
  {
    // The same block is drawn twice, each time clipped to one side of the filled edge. A glyph
    // that crosses the edge is split between the two colours.
    SavedDC saved(dc);
    ::IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
    ::SetTextColor(dc, ColorToRGB(EffectiveFont().Color()));
    DrawTextBlock(dc, block, line, TextAlign::Center);
  }
  {
    SavedDC saved(dc);
    ::IntersectClipRect(dc, filled, inner.top, inner.right, inner.bottom);
    ::SetTextColor(dc, ColorToRGB(clBtnText));
    DrawTextBlock(dc, block, line, TextAlign::Center);
  }
}

}  // namespace vlq
