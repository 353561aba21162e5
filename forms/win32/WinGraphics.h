// Painting helpers over GDI: colour resolution, gradients, and the GDI font of a TFont.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Graphics.h"
#include "WinHandles.h"

namespace vlq {

// The colour made of three components, each taken as its low 8 bits (r + 256 g + 65536 b).
constexpr TColor RGBColor(int r, int g, int b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr int RedOf(COLORREF c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(COLORREF c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(COLORREF c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

// A plain colour as it is, a system colour as the user's scheme has it now.
COLORREF ColorToRGB(TColor color);

// The colour at step i of count steps from `from` to `to` (0 gives from, count - 1 gives to).
COLORREF BlendColor(COLORREF from, COLORREF to, int i, int count);

// Fills rect with `count` bands blending from `from` to `to`, left to right when horizontal, top to
// bottom otherwise. The bands tile the rectangle exactly, whatever its size.
void FillGradient(HDC dc, const RECT& rect, COLORREF from, COLORREF to, int count, bool horizontal);

void FillSolid(HDC dc, const RECT& rect, COLORREF color);

// Draws the two-tone line or frame of a lowered (or raised) bevel.
void DrawBevelLine(HDC dc, int x1, int y, int x2, bool lowered);
void DrawBevelFrame(HDC dc, const RECT& rect, bool lowered);

// Text laid out in lines with the advances GDI reports for the selected font. Drawing a laid-out
// block places every character at exactly those advances (ExtTextOut with explicit spacing), so
// the text never comes out wider than it was measured: some renderers (Wine's among them) place
// glyphs at unhinted positions when left to themselves, which runs past a measured, auto-sized
// label and gets clipped.
struct TextBlock {
  std::vector<std::string> Lines;
  int Width = 0;   // of the widest line
  int Height = 0;  // Lines.size() * LineHeight
  int LineHeight = 0;
};
enum class TextAlign { Left, Right, Center };

int TextWidth(HDC dc, const std::string& text);
// Breaks text at its line breaks (CR LF or LF) and, when wrapWidth > 0, between words so that a
// line fits wrapWidth (a single word wider than that stands alone on its line).
TextBlock LayoutText(HDC dc, const std::string& text, int wrapWidth);
// Draws one line with its baseline-independent top-left at (x, y).
void DrawTextLine(HDC dc, int x, int y, const std::string& text);
// Draws the block's lines from rect's top, each aligned within rect's width.
void DrawTextBlock(HDC dc, const TextBlock& block, const RECT& rect, TextAlign align);

// The GDI font made from a TFont description.
FontHandle CreateFontFor(const TFont& font);

}  // namespace vlq
