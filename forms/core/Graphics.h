// Colours and fonts as design data.
//
// TColor is the Windows COLORREF layout (r + 256 g + 65536 b) for plain colours; values with the top
// bit set name a system colour (0x80000000 | COLOR_xxx) and are resolved by the Windows side when it
// paints. Both stream as an identifier when the value has a name (clBtnFace, clRed), else as an integer.
//
// TFont carries what a form stores about a font; the Windows control library makes the GDI font
// from it. Streamed as Font.Charset, Font.Color, Font.Height, Font.Name, Font.Style.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Classes.h"

namespace vlq {

using TColor = int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// Every named colour, plain and system (clScrollBar .. clInfoBk).
const TIdentTable& ColorIdents();
// Character-set names (ANSI_CHARSET, DEFAULT_CHARSET, ...).
const TIdentTable& CharsetIdents();

enum TFontStyle : uint32_t {
  fsBold = 1u << 0,
  fsItalic = 1u << 1,
  fsUnderline = 1u << 2,
  fsStrikeOut = 1u << 3
};
using TFontStyles = uint32_t;  // mask of TFontStyle bits

inline constexpr int32_t kDefaultCharset = 1;

class TFont : public TPersistent {
  VLQ_PUBLISHED(TFont)
 public:
  int32_t Charset() const { return charset_; }
  void SetCharset(int32_t v) {
    charset_ = v;
    Changed();
  }
  TColor Color() const { return color_; }
  void SetColor(TColor v) {
    color_ = v;
    Changed();
  }
  // Character height in pixels; negative as Windows takes it (-11 is 8 point at 96 dpi).
  int32_t Height() const { return height_; }
  void SetHeight(int32_t v) {
    height_ = v;
    Changed();
  }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& v) {
    name_ = v;
    Changed();
  }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v) {
    style_ = v;
    Changed();
  }

  void Assign(const TPersistent& source) override;
  // Called after every change (the owning control rebuilds its GDI font).
  std::function<void(TFont&)> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(*this);
  }
  int32_t charset_ = kDefaultCharset;
  TColor color_ = clWindowText;
  int32_t height_ = -11;
  std::string name_ = "MS Sans Serif";
  TFontStyles style_ = 0;
};

}  // namespace vlq
