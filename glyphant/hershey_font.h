// Hershey single-stroke fonts in the .jhf text form: one glyph per record, the characters from
// U+0020 on in record order. A record is a 5-column glyph number, a 3-column pair count, the
// left and right bearings as one pair, then coordinate pairs; " R" lifts the pen. Each value is
// a character whose distance from 'R' is the coordinate; y grows downward. Long records may be
// broken across lines.
#ifndef GLYPHANT_HERSHEY_FONT_H_
#define GLYPHANT_HERSHEY_FONT_H_

#include <memory>
#include <string>
#include <string_view>

#include "glyphant/font.h"

namespace glyphant {

class HersheyFont : public Font {
 public:
  // Parses `jhf`; null when it holds no glyph or a record is cut short.
  static std::unique_ptr<HersheyFont> Parse(std::string name, std::string_view jhf);

  FontMetrics Metrics() const override { return metrics_; }
  bool HasCharacter(char32_t c) const override;
  bool LoadGlyph(char32_t c, float tolerance, Glyph* glyph) const override;

 private:
  HersheyFont() = default;
  void ComputeMetrics();

  std::vector<Glyph> glyphs_;  // index = character - U+0020, y upward from the baseline
  FontMetrics metrics_{};
};

}  // namespace glyphant

#endif  // GLYPHANT_HERSHEY_FONT_H_
