#include "glyphant/text_layout.h"

#include <cmath>
#include <vector>

#include "glyphant/glyphant.h"

namespace glyphant {

namespace {

// Curves are flattened finely enough for marking: within 1/256 of the capital height.
constexpr float kFlatteningPerCapHeight = 1.0f / 256.0f;

// Every glyph of the text, or false when the font lacks one; nothing is drawn before all are
// known, so a missing character never leaves half a text marked.
bool LoadGlyphs(const Font& font, std::u32string_view text, std::vector<Glyph>* glyphs) {
  float tolerance = font.Metrics().cap_height * kFlatteningPerCapHeight;
  glyphs->resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!font.LoadGlyph(text[i], tolerance, &(*glyphs)[i])) return false;
  }
  return true;
}

// Hands on the strokes of one glyph, each point placed by `place`; repeated points are dropped.
template <typename Place>
void EmitGlyph(const Glyph& glyph, const Place& place, const StrokeSink& sink) {
  for (const auto& path : glyph.paths) {
    Point from = place(path[0]);
    for (size_t i = 1; i < path.size(); ++i) {
      Point to = place(path[i]);
      if (to.x == from.x && to.y == from.y) continue;
      sink(from, to);
      from = to;
    }
  }
}

// The glyph line that an arc text's alignment puts on the circle, in font units.
float AlignedLine(const FontMetrics& m, int alignment) {
  switch (alignment) {
    case GLYPHANT_ALIGN_ASCENDER: return m.ascender;
    case GLYPHANT_ALIGN_DESCENDER: return m.descender;
    case GLYPHANT_ALIGN_CENTER: return (m.ascender + m.descender) / 2;
    default: return 0;
  }
}

}  // namespace

bool DecodeUtf16(const char16_t* text, std::u32string* out) {
  out->clear();
  if (text == nullptr) return true;
  for (size_t i = 0; text[i] != 0; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00) {
      char32_t low = text[i + 1];
      if (low < 0xDC00 || low >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
    out->push_back(c);
  }
  return true;
}

int LayOutHorizontal(const Font& font, std::u32string_view text, const HorizontalLayout& layout,
                     const StrokeSink& sink) {
  std::vector<Glyph> glyphs;
  if (!LoadGlyphs(font, text, &glyphs)) return GLYPHANT_CHARACTER_MISSING;
  float scale = layout.height / font.Metrics().cap_height;
  float sx = scale * layout.scale_x, sy = scale * layout.scale_y;
  float pen = layout.x;
  for (const Glyph& glyph : glyphs) {
    auto place = [&](Point p) { return Point{pen + p.x * sx, layout.y + p.y * sy}; };
    EmitGlyph(glyph, place, sink);
    pen += glyph.advance * sx + layout.gap;
  }
  return GLYPHANT_OK;
}

int LayOutArc(const Font& font, std::u32string_view text, const ArcLayout& layout,
              const StrokeSink& sink) {
  std::vector<Glyph> glyphs;
  if (!LoadGlyphs(font, text, &glyphs)) return GLYPHANT_CHARACTER_MISSING;
  FontMetrics metrics = font.Metrics();
  float scale = layout.height / metrics.cap_height;
  float on_circle = AlignedLine(metrics, layout.alignment);
  float turn = layout.counter_clockwise ? 1.0f : -1.0f;
  float along = 0;  // distance travelled along the circle
  for (const Glyph& glyph : glyphs) {
    float half = glyph.advance * scale / 2;
    // A circle of no radius puts every glyph at the start angle rather than dividing by zero.
    float angle = layout.radius == 0
                      ? layout.start_angle
                      : layout.start_angle + turn * (along + half) / layout.radius;
    float c = std::cos(angle), s = std::sin(angle);
    // Clockwise text stands outward and runs clockwise; counter-clockwise text the reverse.
    Point up = layout.counter_clockwise ? Point{-c, -s} : Point{c, s};
    Point ahead = layout.counter_clockwise ? Point{-s, c} : Point{s, -c};
    Point base{layout.center_x + layout.radius * c, layout.center_y + layout.radius * s};
    auto place = [&](Point p) {
      float lx = p.x * scale - half, ly = (p.y - on_circle) * scale;
      return Point{base.x + lx * ahead.x + ly * up.x, base.y + lx * ahead.y + ly * up.y};
    };
    EmitGlyph(glyph, place, sink);
    along += 2 * half + layout.gap;
  }
  return GLYPHANT_OK;
}

}  // namespace glyphant
