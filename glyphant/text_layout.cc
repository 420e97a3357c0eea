#include "glyphant/text_layout.h"

#include <cmath>
#include <vector>

#include "glyphant/glyphant.h"
#include "hatching/hatch_lines.h"

namespace glyphant {

namespace {

// Curves are flattened finely enough for marking: within 1/256 of the capital height.
constexpr float kFlatteningPerCapHeight = 1.0f / 256.0f;

// Every glyph of the text; the index of the first character that the font lacks, or npos.
// Nothing is drawn before all are known, so a missing character never leaves half a text marked.
size_t LoadGlyphs(const Font& font, std::u32string_view text, std::vector<Glyph>* glyphs) {
  float tolerance = font.Metrics().cap_height * kFlatteningPerCapHeight;
  glyphs->resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!font.LoadGlyph(text[i], tolerance, &(*glyphs)[i])) return i;
  }
  return std::u32string_view::npos;
}

// The strokes of a whole text, kept until it is known that every glyph can be drawn.
struct Strokes {
  std::vector<std::pair<Point, Point>> list;
  Point at{0, 0};  // where the pen is: the fill of the next letter starts nearest to it

  void Add(Point from, Point to) {
    if (to.x == from.x && to.y == from.y) return;
    list.emplace_back(from, to);
    at = to;
  }
};

// The strokes of one glyph's pen paths. `local` takes a point of the glyph in font units into
// the glyph's frame (the caller's units, along its baseline); `place` takes that frame into the
// caller's coordinates. Repeated points are dropped.
template <typename Local, typename Place>
void AddOutlines(const Glyph& glyph, const Local& local, const Place& place, Strokes* strokes) {
  for (const auto& path : glyph.paths) {
    Point from = place(local(path[0]));
    for (size_t i = 1; i < path.size(); ++i) {
      Point to = place(local(path[i]));
      if (to.x == from.x && to.y == from.y) continue;
      strokes->Add(from, to);
      from = to;
    }
  }
}

// One glyph with its fill when the fill is on and the font's glyphs are areas: the hatch lines
// in the glyph's frame, nearest first from the pen (`unplace` takes it into the frame), then the
// outlines if asked for. False when the fill would take too many lines.
template <typename Local, typename Place, typename Unplace>
bool AddGlyph(const Font& font, const Glyph& glyph, const Fill& fill, const Local& local,
              const Place& place, const Unplace& unplace, Strokes* strokes) {
  if (!(fill.spacing > 0) || !font.HasAreas()) {
    AddOutlines(glyph, local, place, strokes);
    return true;
  }
  std::vector<hatching::Contour> contours;
  for (const auto& path : glyph.paths) {
    hatching::Contour& contour = contours.emplace_back();
    for (Point p : path) {
      Point q = local(p);
      contour.push_back({q.x, q.y});
    }
  }
  std::vector<hatching::Segment> lines;
  if (!hatching::HatchContours(contours, fill.spacing, fill.angle, kMostFillLines, &lines)) {
    return false;
  }
  Point pen = unplace(strokes->at);
  hatching::OrderNearestFirst(&lines, hatching::Point{pen.x, pen.y});
  for (const hatching::Segment& s : lines) {
    strokes->Add(place(Point{float(s.from.x), float(s.from.y)}),
                 place(Point{float(s.to.x), float(s.to.y)}));
  }
  if (fill.outline) AddOutlines(glyph, local, place, strokes);
  return true;
}

int Finish(int result, const Strokes& strokes, const StrokeSink& sink) {
  if (result != GLYPHANT_OK) return result;
  for (const auto& [from, to] : strokes.list) sink(from, to);
  return GLYPHANT_OK;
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

Point Unchanged(Point p) { return p; }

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
                     const StrokeSink& sink, size_t* missing) {
  std::vector<Glyph> glyphs;
  size_t lacking = LoadGlyphs(font, text, &glyphs);
  if (lacking != std::u32string_view::npos) {
    if (missing != nullptr) *missing = lacking;
    return GLYPHANT_CHARACTER_MISSING;
  }
  float scale = layout.height / font.Metrics().cap_height;
  float sx = scale * layout.scale_x, sy = scale * layout.scale_y;
  float pen = layout.x;
  Strokes strokes;
  strokes.at = Point{layout.x, layout.y};
  for (const Glyph& glyph : glyphs) {
    // The glyph's frame is the caller's own: the hatch lines of neighbouring letters line up.
    auto local = [&](Point p) { return Point{pen + p.x * sx, layout.y + p.y * sy}; };
    if (!AddGlyph(font, glyph, layout.fill, local, Unchanged, Unchanged, &strokes)) {
      return GLYPHANT_FILL_TOO_FINE;
    }
    pen += glyph.advance * sx + layout.gap;
  }
  return Finish(GLYPHANT_OK, strokes, sink);
}

int LayOutArc(const Font& font, std::u32string_view text, const ArcLayout& layout,
              const StrokeSink& sink, size_t* missing) {
  std::vector<Glyph> glyphs;
  size_t lacking = LoadGlyphs(font, text, &glyphs);
  if (lacking != std::u32string_view::npos) {
    if (missing != nullptr) *missing = lacking;
    return GLYPHANT_CHARACTER_MISSING;
  }
  FontMetrics metrics = font.Metrics();
  float scale = layout.height / metrics.cap_height;
  float on_circle = AlignedLine(metrics, layout.alignment);
  float turn = layout.counter_clockwise ? 1.0f : -1.0f;
  float along = 0;  // distance travelled along the circle
  Strokes strokes;
  strokes.at = Point{layout.center_x + layout.radius * std::cos(layout.start_angle),
                     layout.center_y + layout.radius * std::sin(layout.start_angle)};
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
    // The glyph's frame: along its baseline from its middle, up from the circle.
    auto local = [&](Point p) { return Point{p.x * scale - half, (p.y - on_circle) * scale}; };
    auto place = [&](Point q) {
      return Point{base.x + q.x * ahead.x + q.y * up.x, base.y + q.x * ahead.y + q.y * up.y};
    };
    auto unplace = [&](Point p) {
      Point d{p.x - base.x, p.y - base.y};
      return Point{d.x * ahead.x + d.y * ahead.y, d.x * up.x + d.y * up.y};
    };
    if (!AddGlyph(font, glyph, layout.fill, local, place, unplace, &strokes)) {
      return GLYPHANT_FILL_TOO_FINE;
    }
    along += 2 * half + layout.gap;
  }
  return Finish(GLYPHANT_OK, strokes, sink);
}

}  // namespace glyphant
