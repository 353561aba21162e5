// Decorative controls: the form's gradient fill, the bent caption and the progress meter.
#pragma once

#include <windows.h>

#include "Controls.h"

namespace vlq {

enum TLMDGradientStyle : int32_t { gstHorizontal, gstVertical };

// Paints its owner form's background with a gradient of ColorCount bands from Color to EndColor.
// Setting either colour repaints the form at once, so a fade driven by a timer shows every step.
class TLMDFormFill : public TComponent {
  VLQ_PUBLISHED(TLMDFormFill)
 public:
  explicit TLMDFormFill(TComponent* owner);

  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TColor EndColor() const { return endColor_; }
  void SetEndColor(TColor v);
  int32_t ColorCount() const { return colorCount_; }
  void SetColorCount(int32_t v);
  TLMDGradientStyle Style() const { return style_; }
  void SetStyle(TLMDGradientStyle v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);

  void Paint(HDC dc, const RECT& client) const;

 private:
  void Changed();

  TColor color_ = clBlack;
  TColor endColor_ = clWhite;
  int32_t colorCount_ = 64;
  TLMDGradientStyle style_ = gstHorizontal;
  bool enabled_ = true;
};

enum TLMDTransform : int32_t { tmNone, tmHalfcircle };
enum TLMDBevelMode : int32_t { bmNone, bmStandard, bmCustom };
enum TLMDBevelStyle : int32_t { lsNone, lsLowered, lsRaised, lsSingleLowered, lsSingleRaised };

// A caption drawn as outlines: bent along a circular arc (tmHalfcircle, Factor = the arc's radius
// in pixels), its letters filled with a vertical gradient and edged by a bevel.
class TLMDGraphicLabel : public TGraphicControl {
  VLQ_PUBLISHED(TLMDGraphicLabel)
 public:
  explicit TLMDGraphicLabel(TComponent* owner);

  TLMDTransform Transform() const { return transform_; }
  void SetTransform(TLMDTransform v);
  int32_t Factor() const { return factor_; }
  void SetFactor(int32_t v);
  TColor FillColor() const { return fillColor_; }
  void SetFillColor(TColor v);
  TColor FillEndColor() const { return fillEndColor_; }
  void SetFillEndColor(TColor v);
  int32_t FillColorCount() const { return fillCount_; }
  void SetFillColorCount(int32_t v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  TLMDBevelMode BevelMode() const { return bevelMode_; }
  void SetBevelMode(TLMDBevelMode v);
  TLMDBevelStyle BevelStyle() const { return bevelStyle_; }
  void SetBevelStyle(TLMDBevelStyle v);

  void Paint(HDC dc) override;

 private:
  // Adds the caption's outlines to dc's open path, shifted by (dx, dy).
  void AddCaptionPath(HDC dc, int dx, int dy) const;

  TLMDTransform transform_ = tmNone;
  int32_t factor_ = 100;
  TColor fillColor_ = clRed;
  TColor fillEndColor_ = clWhite;
  int32_t fillCount_ = 50;
  bool transparent_ = false;
  TLMDBevelMode bevelMode_ = bmNone;
  TLMDBevelStyle bevelStyle_ = lsNone;
};

enum TLMDMeterText : int32_t { mtNone, mtCaption, mtPercent };

// A horizontal progress bar: a gradient up to Percent, the caption or the percentage centred on it,
// in a lowered bevel.
class TLMDMeter : public TGraphicControl {
  VLQ_PUBLISHED(TLMDMeter)
 public:
  explicit TLMDMeter(TComponent* owner);

  int32_t Percent() const { return percent_; }
  void SetPercent(int32_t v);
  TLMDMeterText TextStyle() const { return textStyle_; }
  void SetTextStyle(TLMDMeterText v);
  TColor BarColor() const { return barColor_; }
  void SetBarColor(TColor v);
  TColor BarEndColor() const { return barEndColor_; }
  void SetBarEndColor(TColor v);
  int32_t ColorCount() const { return colorCount_; }
  void SetColorCount(int32_t v);

  // The text the meter shows now.
  std::string Text() const;
  void Paint(HDC dc) override;

 protected:
  void TextChanged() override { Invalidate(); }

 private:
  int32_t percent_ = 0;
  TLMDMeterText textStyle_ = mtPercent;
  TColor barColor_ = clNavy;
  TColor barEndColor_ = clAqua;
  int32_t colorCount_ = 236;
};

}  // namespace vlq
