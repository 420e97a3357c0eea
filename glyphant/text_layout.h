// Setting a text in a font: glyph by glyph along a baseline or a circle, each glyph's pen paths
// handed on as strokes in the caller's units, and with a fill asked for, the areas of outline
// fonts' letters hatched (hatching/hatch_lines.h).
#ifndef GLYPHANT_TEXT_LAYOUT_H_
#define GLYPHANT_TEXT_LAYOUT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "glyphant/font.h"

namespace glyphant {

using StrokeSink = std::function<void(Point from, Point to)>;

// Hatch lines inside the letters of an outline font; single-stroke fonts have no areas and are
// never filled. The lines of a letter come first, nearest first from where the pen is, then its
// outlines (unless outline is false).
struct Fill {
  float spacing = 0;  // between hatch lines, in the caller's units; 0 or less: no fill
  float angle = 0;    // of the lines against the baseline (each letter's, along a circle), radians
  bool outline = true;
};

struct HorizontalLayout {
  float x = 0, y = 0;  // start of the baseline
  float height = 1;    // of the capital letters
  float scale_x = 1, scale_y = 1;
  float gap = 0;  // added after each character
  Fill fill;
};

struct ArcLayout {
  float center_x = 0, center_y = 0, radius = 1;
  float start_angle = 0;  // radians, counter-clockwise from +x
  float height = 1;
  float gap = 0;
  int alignment = 0;  // GLYPHANT_ALIGN_*; other values count as the baseline
  bool counter_clockwise = false;
  Fill fill;
};

// The text as code points; false when it holds an unpaired surrogate.
bool DecodeUtf16(const char16_t* text, std::u32string* out);

// Both return GLYPHANT_OK after handing every stroke to `sink`; or, having handed none,
// GLYPHANT_CHARACTER_MISSING when the font lacks a character of the text (*missing, when given,
// is then its index in text), or GLYPHANT_FILL_TOO_FINE when a letter would take more hatch lines
// than kMostFillLines.
int LayOutHorizontal(const Font& font, std::u32string_view text, const HorizontalLayout& layout,
                     const StrokeSink& sink, size_t* missing = nullptr);
int LayOutArc(const Font& font, std::u32string_view text, const ArcLayout& layout,
              const StrokeSink& sink, size_t* missing = nullptr);

// The most hatch lines that one letter's fill may take.
inline constexpr size_t kMostFillLines = 200000;

}  // namespace glyphant

#endif  // GLYPHANT_TEXT_LAYOUT_H_
