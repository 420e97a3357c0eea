// Setting a text in a font: glyph by glyph along a baseline or a circle, each glyph's pen paths
// handed on as strokes in the caller's units.
#ifndef GLYPHANT_TEXT_LAYOUT_H_
#define GLYPHANT_TEXT_LAYOUT_H_

#include <functional>
#include <string>
#include <string_view>

#include "glyphant/font.h"

namespace glyphant {

using StrokeSink = std::function<void(Point from, Point to)>;

struct HorizontalLayout {
  float x = 0, y = 0;  // start of the baseline
  float height = 1;    // of the capital letters
  float scale_x = 1, scale_y = 1;
  float gap = 0;  // added after each character
};

struct ArcLayout {
  float center_x = 0, center_y = 0, radius = 1;
  float start_angle = 0;  // radians, counter-clockwise from +x
  float height = 1;
  float gap = 0;
  int alignment = 0;  // GLYPHANT_ALIGN_*; other values count as the baseline
  bool counter_clockwise = false;
};

// The text as code points; false when it holds an unpaired surrogate.
bool DecodeUtf16(const char16_t* text, std::u32string* out);

// Both return GLYPHANT_OK after handing every stroke to `sink`, or GLYPHANT_CHARACTER_MISSING,
// having handed none, when the font lacks a character of the text.
int LayOutHorizontal(const Font& font, std::u32string_view text, const HorizontalLayout& layout,
                     const StrokeSink& sink);
int LayOutArc(const Font& font, std::u32string_view text, const ArcLayout& layout,
              const StrokeSink& sink);

}  // namespace glyphant

#endif  // GLYPHANT_TEXT_LAYOUT_H_
