/*
 * Parses Hershey records into glyphs ready for drawing. JhfCursor hands out characters without
 * line breaks, and ReadRecord turns them into a RawGlyph in the file's own coordinates. Parse
 * collects all records first, because the baseline comes from the capital H, which is the 41st
 * record, and only then flips and shifts the points. ComputeMetrics runs last, over the converted
 * glyphs. One bad record rejects the whole font.
 */
#include "glyphant/hershey_font.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace glyphant {

namespace {

// A record as written: bearings and pen paths in raw coordinates (y downward).
struct RawGlyph {
  int left = 0, right = 0;
  std::vector<std::vector<Point>> paths;
};

// Reads the characters of a .jhf text, skipping line breaks inside a record.
class JhfCursor {
 public:
  explicit JhfCursor(std::string_view text) : text_(text) {}

  // Moves past line breaks before testing, so that the newline after the last record does not
  // count as the start of another.
  bool AtEnd() {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
    return pos_ >= text_.size();
  }

  // The next n characters of the record, line breaks left out.
  std::optional<std::string> Take(size_t n) {
    std::string out;
    while (out.size() < n && pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c != '\n' && c != '\r') out.push_back(c);
    }
    if (out.size() < n) return std::nullopt;
    return out;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Reads a right-aligned number: "  9" gives 9. A blank after a digit, another character or an
// all-blank field gives no value.
std::optional<int> ParseColumns(const std::string& columns) {
  int value = 0;
  bool digits = false;
  for (char c : columns) {
    if (c == ' ' && !digits) continue;
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
    digits = true;
  }
  if (!digits) return std::nullopt;
  return value;
}

// The pair count includes the bearing pair, hence the minimum of 1 and the loop from 1. In "  714
// 9MWRFRT..." the count 9 takes 18 characters; M and W give the bearings -5 and 5, then R F is the
// point (0, -12). The glyph number is read past but not used.
std::optional<RawGlyph> ReadRecord(JhfCursor* cursor) {
  std::optional<std::string> number = cursor->Take(5);
  std::optional<std::string> count_text = cursor->Take(3);
  if (!number || !count_text) return std::nullopt;
  std::optional<int> count = ParseColumns(*count_text);
  if (!count || *count < 1) return std::nullopt;
  std::optional<std::string> pairs = cursor->Take(2 * size_t(*count));
  if (!pairs) return std::nullopt;

  RawGlyph glyph;
  glyph.left = (*pairs)[0] - 'R';
  glyph.right = (*pairs)[1] - 'R';
  std::vector<Point> path;
  for (int i = 1; i < *count; ++i) {
    char x = (*pairs)[2 * i], y = (*pairs)[2 * i + 1];
    if (x == ' ' && y == 'R') {
      // A stroke needs two points, so shorter paths are dropped; stored paths hold at least two.
      if (path.size() > 1) glyph.paths.push_back(path);
      path.clear();
      continue;
    }
    path.push_back(Point{float(x - 'R'), float(y - 'R')});
  }
  // The last path has no pen lift after it and is stored here.
  if (path.size() > 1) glyph.paths.push_back(path);
  return glyph;
}

constexpr char32_t kFirstCharacter = 0x20;

}  // namespace

std::unique_ptr<HersheyFont> HersheyFont::Parse(std::string name, std::string_view jhf) {
  std::vector<RawGlyph> raw;
  JhfCursor cursor(jhf);
  while (!cursor.AtEnd()) {
    std::optional<RawGlyph> glyph = ReadRecord(&cursor);
    if (!glyph) return nullptr;
    raw.push_back(std::move(*glyph));
  }
  if (raw.empty()) return nullptr;

  // The capital H, when the font has one, gives the baseline and the cap line; the roman sets
  // put them at 9 and -12.
  float baseline = 9, cap_top = -12;
  size_t h = 'H' - kFirstCharacter;
  if (h < raw.size() && !raw[h].paths.empty()) {
    baseline = -1e9f;
    cap_top = 1e9f;
    for (const auto& path : raw[h].paths) {
      for (const Point& p : path) {
        // Raw y grows downward, so the baseline is the largest y of the H and the cap line the
        // smallest.
        baseline = std::max(baseline, p.y);
        cap_top = std::min(cap_top, p.y);
      }
    }
  }

  // A flat H gives no height to scale by; the roman lines serve instead.
  if (baseline - cap_top <= 0) {
    baseline = 9;
    cap_top = -12;
  }

  std::unique_ptr<HersheyFont> font(new HersheyFont());
  font->full_names_.push_back(name);
  font->family_name_ = std::move(name);
  for (const RawGlyph& r : raw) {
    Glyph glyph;
    glyph.advance = float(r.right - r.left);
    for (const auto& path : r.paths) {
      std::vector<Point> converted;
      // Puts the left bearing at x = 0 and turns y upward: with left -5 and baseline 9, raw (0,
      // -12) becomes (5, 21).
      for (const Point& p : path) converted.push_back(Point{p.x - r.left, baseline - p.y});
      glyph.paths.push_back(std::move(converted));
    }
    font->glyphs_.push_back(std::move(glyph));
  }
  // Must be set before ComputeMetrics, which starts its search for the ascender from it.
  font->metrics_.cap_height = baseline - cap_top;
  font->ComputeMetrics();
  return font;
}

// Starting from the cap height and 0 keeps the ascender at or above the capitals and the descender
// at or below the baseline, even for a font without strokes.
void HersheyFont::ComputeMetrics() {
  float top = metrics_.cap_height, bottom = 0;
  for (const Glyph& glyph : glyphs_) {
    for (const auto& path : glyph.paths) {
      for (const Point& p : path) {
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
      }
    }
  }
  metrics_.ascender = top;
  metrics_.descender = bottom;
}

bool HersheyFont::HasCharacter(char32_t c) const {
  return c >= kFirstCharacter && c - kFirstCharacter < glyphs_.size();
}

// The tolerance is ignored because the paths are already straight lines. When the character is
// absent, *glyph is left untouched.
bool HersheyFont::LoadGlyph(char32_t c, float, Glyph* glyph) const {
  if (!HasCharacter(c)) return false;
  *glyph = glyphs_[c - kFirstCharacter];
  return true;
}

}  // namespace glyphant
