/*
 * Supplies the name tables for colour and charset numbers, the published-property table through
 * which form streams read and write TFont, and TFont's Assign. Each table is a function-local
 * static, built on its first call and shared after that; Idents attaches the colour and charset
 * tables to the Color and Charset properties.
 */
#include "Graphics.h"

namespace vlq {

const TIdentTable& ColorIdents() {
  // Named colours come first, then system colours as clSystemColor combined with an index from 0
  // to 24, then clNone and clDefault.
  static const TIdentTable table = {
      {clBlack, "clBlack"},
      {clMaroon, "clMaroon"},
      {clGreen, "clGreen"},
      {clOlive, "clOlive"},
      {clNavy, "clNavy"},
      {clPurple, "clPurple"},
      {clTeal, "clTeal"},
      {clGray, "clGray"},
      {clSilver, "clSilver"},
      {clRed, "clRed"},
      {clLime, "clLime"},
      {clYellow, "clYellow"},
      {clBlue, "clBlue"},
      {clFuchsia, "clFuchsia"},
      {clAqua, "clAqua"},
      {clWhite, "clWhite"},
      {clSystemColor | 0, "clScrollBar"},
      {clSystemColor | 1, "clBackground"},
      {clSystemColor | 2, "clActiveCaption"},
      {clSystemColor | 3, "clInactiveCaption"},
      {clSystemColor | 4, "clMenu"},
      {clSystemColor | 5, "clWindow"},
      {clSystemColor | 6, "clWindowFrame"},
      {clSystemColor | 7, "clMenuText"},
      {clSystemColor | 8, "clWindowText"},
      {clSystemColor | 9, "clCaptionText"},
      {clSystemColor | 10, "clActiveBorder"},
      {clSystemColor | 11, "clInactiveBorder"},
      {clSystemColor | 12, "clAppWorkSpace"},
      {clSystemColor | 13, "clHighlight"},
      {clSystemColor | 14, "clHighlightText"},
      {clSystemColor | 15, "clBtnFace"},
      {clSystemColor | 16, "clBtnShadow"},
      {clSystemColor | 17, "clGrayText"},
      {clSystemColor | 18, "clBtnText"},
      {clSystemColor | 19, "clInactiveCaptionText"},
      {clSystemColor | 20, "clBtnHighlight"},
      {clSystemColor | 21, "cl3DDkShadow"},
      {clSystemColor | 22, "cl3DLight"},
      {clSystemColor | 23, "clInfoText"},
      {clSystemColor | 24, "clInfoBk"},
      {clNone, "clNone"},
      {clDefault, "clDefault"},
  };
  return table;
}

const TIdentTable& CharsetIdents() {
  // Keys are charset numbers, each paired with its constant name.
  static const TIdentTable table = {
      {0, "ANSI_CHARSET"},         {1, "DEFAULT_CHARSET"},       {2, "SYMBOL_CHARSET"},
      {77, "MAC_CHARSET"},         {128, "SHIFTJIS_CHARSET"},    {129, "HANGEUL_CHARSET"},
      {134, "GB2312_CHARSET"},     {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"},
      {162, "TURKISH_CHARSET"},    {177, "HEBREW_CHARSET"},      {178, "ARABIC_CHARSET"},
      {186, "BALTIC_CHARSET"},     {204, "RUSSIAN_CHARSET"},     {222, "THAI_CHARSET"},
      {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
  };
  return table;
}

// Built once, with TPersistent's class info as its base; StoredWhenEmpty means Name is written
// even when the font name is empty.
const TClassInfo& TFont::StaticClassInfo() {
  // A form stores every font setting, so none has a default that would leave it out.
  // clang-format off
  static const TClassInfo info =
      TPublisher<TFont>("TFont", &TPersistent::StaticClassInfo())
          .Int("Charset", &TFont::Charset, &TFont::SetCharset).NoDefault().Idents(CharsetIdents())
          .Int("Color", &TFont::Color, &TFont::SetColor).NoDefault().Idents(ColorIdents())
          .Int("Height", &TFont::Height, &TFont::SetHeight).NoDefault()
          .String("Name", &TFont::Name, &TFont::SetName).StoredWhenEmpty()
          .Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TFont::Style, &TFont::SetStyle)
          .NoDefault()
          .Build();
  // clang-format on
  return info;
}

void TFont::Assign(const TPersistent& source) {
  // A source that is not a TFont goes to TPersistent::Assign.
  const auto* font = dynamic_cast<const TFont*>(&source);
  if (font == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // The fields are copied directly, and Changed() runs once, after all five are set.
  charset_ = font->charset_;
  color_ = font->color_;
  height_ = font->height_;
  name_ = font->name_;
  style_ = font->style_;
  Changed();
}

}  // namespace vlq
