// TrueType and OpenType fonts read with FreeType; glyph outlines become closed polylines.
#ifndef GLYPHANT_OUTLINE_FONT_H_
#define GLYPHANT_OUTLINE_FONT_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "glyphant/font.h"

namespace glyphant {

class OutlineFont : public Font {
 public:
  // The font of the `size` bytes at `data`, which stay valid and unchanged while the font lives;
  // null when FreeType cannot read them or the face has no family name.
  static std::unique_ptr<OutlineFont> Open(const uint8_t* data, size_t size);
  ~OutlineFont() override;

  FontMetrics Metrics() const override { return metrics_; }
  bool HasAreas() const override { return true; }
  bool HasCharacter(char32_t c) const override;
  bool LoadGlyph(char32_t c, float tolerance, Glyph* glyph) const override;

 private:
  struct Impl;
  explicit OutlineFont(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
  FontMetrics metrics_{};
};

}  // namespace glyphant

#endif  // GLYPHANT_OUTLINE_FONT_H_
