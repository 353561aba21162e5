/*
 * Provides the GDI painting primitives the controls share. All solid fills go through FillSolid,
 * which paints with an opaque ExtTextOut. Gradients and bevel frames are built from such fills.
 * Text is split into a TextBlock by LayoutText and drawn line by line by DrawTextLine with
 * explicit per-character advances taken from GetTextExtentExPoint, so drawn text matches its
 * measurement. CreateFontFor turns a TFont description into a GDI font.
 */
#include "WinGraphics.h"

#include <algorithm>
#include <climits>

namespace vlq {

COLORREF ColorToRGB(TColor color) {
  // A colour with the clSystemColor bit set holds a GetSysColor index in its low byte.
  if ((color & clSystemColor) != 0) return ::GetSysColor(color & 0xFF);
  // Masking drops the top byte, keeping only the three 8-bit components.
  return static_cast<COLORREF>(color) & 0xFFFFFF;
}

COLORREF BlendColor(COLORREF from, COLORREF to, int i, int count) {
  // One step, or none, would divide by zero below, so it gives `from`.
  if (count <= 1) return from;
  // Integer interpolation per component. For example, 0 to 255 over 5 steps gives 127 at step 2.
  auto mix = [&](int a, int b) { return a + (b - a) * i / (count - 1); };
  return RGB(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)), mix(BlueOf(from), BlueOf(to)));
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  // An opaque ExtTextOut fills without creating a brush.
  COLORREF old = ::SetBkColor(dc, color);
  ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
  ::SetBkColor(dc, old);
}

void FillGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, int count, bool horizontal) {
  // A count below 1 is treated as a single band.
  count = std::max(count, 1);
  const int extent = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
  if (extent <= 0) return;
  for (int i = 0; i < count; ++i) {
    // Band i spans [i * extent / count, (i + 1) * extent / count): no gaps, no overlaps.
    const int a = static_cast<int>(static_cast<long long>(i) * extent / count);
    const int b = static_cast<int>(static_cast<long long>(i + 1) * extent / count);
    // When there are more bands than pixels, some bands are empty and are skipped.
    if (b <= a) continue;
    RECT band = rect;
    if (horizontal) {
      band.left = rect.left + a;
      band.right = rect.left + b;
    } else {
      band.top = rect.top + a;
      band.bottom = rect.top + b;
    }
    FillSolid(dc, band, BlendColor(from, to, i, count));
  }
}

void DrawBevelLine(HDC dc, int x1, int y, int x2, bool lowered) {
  const COLORREF dark = ::GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  // A lowered line has its dark row on top. A raised line swaps the two rows.
  FillSolid(dc, RECT{x1, y, x2, y + 1}, lowered ? dark : light);
  FillSolid(dc, RECT{x1, y + 1, x2, y + 2}, lowered ? light : dark);
}

void DrawBevelFrame(HDC dc, const RECT& r, bool lowered) {
  const COLORREF topLeft = ::GetSysColor(lowered ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  const COLORREF bottomRight = ::GetSysColor(lowered ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
  FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  // The bottom and right edges are drawn last, so they take over the bottom-left and top-right
  // corner pixels.
  FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

int TextWidth(HDC dc, const std::string& text) {
  SIZE size{};
  ::GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

TextBlock LayoutText(HDC dc, const std::string& text, int wrapWidth) {
  TEXTMETRICA tm{};
  ::GetTextMetricsA(dc, &tm);
  TextBlock block;
  block.LineHeight = tm.tmHeight;
  auto add = [&](std::string line) {
    block.Width = std::max(block.Width, TextWidth(dc, line));
    block.Lines.push_back(std::move(line));
  };
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Dropping a trailing CR makes CR LF break text the same way as LF.
    if (!para.empty() && para.back() == '\r') para.pop_back();
    if (wrapWidth <= 0) {
      add(para);
    } else {
      // Greedy wrapping at blanks; the blanks where a line breaks are dropped.
      std::string line;
      size_t i = 0;
      // The test uses <= so the last word is still handled. An empty paragraph adds one empty
      // line, which still counts toward Height.
      while (i <= para.size()) {
        size_t space = para.find(' ', i);
        if (space == std::string::npos) space = para.size();
        const std::string word = para.substr(i, space - i);
        std::string candidate = line.empty() ? word : line + " " + word;
        // A line breaks only when it already holds a word, so a word wider than wrapWidth is
        // placed alone on its line.
        if (!line.empty() && TextWidth(dc, candidate) > wrapWidth) {
          add(line);
          line = word;
        } else {
          line = std::move(candidate);
        }
        i = space + 1;
      }
      add(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Every line, including an empty one, adds one LineHeight to the total.
  block.Height = static_cast<int>(block.Lines.size()) * block.LineHeight;
  return block;
}

void DrawTextLine(HDC dc, int x, int y, const std::string& text) {
  if (text.empty()) return;
  const int n = static_cast<int>(text.size());
  std::vector<int> ends(n);
  int fit = 0;
  SIZE size{};
  ::GetTextExtentExPointA(dc, text.data(), n, INT_MAX, &fit, ends.data(), &size);
  std::vector<int> dx(n);
  // Turns the cumulative extents into per-character advances. For example, ends of 5, 11 and 16
  // give advances of 5, 6 and 5.
  for (int i = 0; i < n; ++i) dx[i] = ends[i] - (i > 0 ? ends[i - 1] : 0);
  // Top-left alignment without the current position makes (x, y) the text's top-left. The caller's
  // alignment is restored afterwards.
  const UINT oldAlign = ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  ::ExtTextOutA(dc, x, y, 0, nullptr, text.data(), static_cast<UINT>(n), dx.data());
  ::SetTextAlign(dc, oldAlign);
}

void DrawTextBlock(HDC dc, const TextBlock& block, const RECT& rect, TextAlign align) {
  int y = rect.top;
  for (const std::string& line : block.Lines) {
    int x = rect.left;
    if (align != TextAlign::Left) {
      // room is negative when the line is wider than rect, so right and centre alignment then
      // start to the left of rect.
      const int room = rect.right - rect.left - TextWidth(dc, line);
      x += align == TextAlign::Center ? room / 2 : room;
    }
    DrawTextLine(dc, x, y, line);
    y += block.LineHeight;
  }
}

FontHandle CreateFontFor(const TFont& font) {
  LOGFONTA lf{};
  // The height is passed unchanged. In GDI a negative value selects by character height and a
  // positive one by cell height.
  lf.lfHeight = font.Height();
  lf.lfWeight = (font.Style() & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style() & fsItalic) ? TRUE : FALSE;
  lf.lfUnderline = (font.Style() & fsUnderline) ? TRUE : FALSE;
  lf.lfStrikeOut = (font.Style() & fsStrikeOut) ? TRUE : FALSE;
  lf.lfCharSet = static_cast<BYTE>(font.Charset());
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // lstrcpynA truncates a long face name and always leaves it zero-terminated within LF_FACESIZE.
  lstrcpynA(lf.lfFaceName, font.Name().c_str(), LF_FACESIZE);
  return FontHandle(::CreateFontIndirectA(&lf));
}

}  // namespace vlq
