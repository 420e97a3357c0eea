// A font as the renderer sees it: names to be found by, line metrics and glyphs as pen paths.
#ifndef GLYPHANT_FONT_H_
#define GLYPHANT_FONT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace glyphant {

struct Point {
  float x, y;
};

// One glyph in font units: y grows upward, the origin is the pen position on the baseline.
// Each path is a polyline drawn without lifting the pen.
struct Glyph {
  std::vector<std::vector<Point>> paths;
  float advance = 0;
};

// Vertical lines of a font in font units above the baseline (the descender is below: negative).
struct FontMetrics {
  float cap_height;
  float ascender;
  float descender;
};

class Font {
 public:
  virtual ~Font() = default;

  // Full names (family and style, PostScript name) first, then the family name: a lookup by a
  // full name finds its own style before another style of the same family.
  const std::vector<std::string>& FullNames() const { return full_names_; }
  const std::string& FamilyName() const { return family_name_; }

  virtual FontMetrics Metrics() const = 0;
  // Whether the glyphs' paths are closed outlines around areas that a fill may hatch, rather
  // than the strokes of a pen.
  virtual bool HasAreas() const { return false; }
  virtual bool HasCharacter(char32_t c) const = 0;
  // Fills *glyph with the character's outline flattened so that no chord strays more than
  // `tolerance` font units from its curve. False when the font lacks the character.
  virtual bool LoadGlyph(char32_t c, float tolerance, Glyph* glyph) const = 0;

 protected:
  std::vector<std::string> full_names_;
  std::string family_name_;
};

// The font of one font data block (a u32 byte count, then the font file), or null when the
// block holds no font that can be read. The block must stay valid while the font lives.
std::unique_ptr<Font> ReadFontBlock(const uint8_t* block);

// Whether a UTF-16 name and an ASCII-or-UTF-8 name are the same without regard to ASCII case.
bool SameName(std::u16string_view requested, std::string_view known);

}  // namespace glyphant

#endif  // GLYPHANT_FONT_H_
