#include "glyphant/outline_font.h"

#include <gtest/gtest.h>

#include "glyphant/test_fonts.h"

namespace glyphant {
namespace {

std::unique_ptr<Font> OpenFile(const char* path, std::string* keep) {
  *keep = ReadWholeFile(path);
  return OutlineFont::Open(reinterpret_cast<const uint8_t*>(keep->data()), keep->size());
}

TEST(OutlineFontTest, KnowsItsNames) {
  std::string regular_bytes, bold_bytes;
  auto regular = OpenFile(kDejaVuSans, &regular_bytes);
  auto bold = OpenFile(kDejaVuSansBold, &bold_bytes);
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(regular->FamilyName(), "DejaVu Sans");
  EXPECT_EQ(regular->FullNames(), (std::vector<std::string>{"DejaVu Sans", "DejaVuSans"}));
  EXPECT_EQ(bold->FamilyName(), "DejaVu Sans");
  EXPECT_EQ(bold->FullNames(),
            (std::vector<std::string>{"DejaVu Sans Bold", "DejaVuSans-Bold"}));
}

TEST(OutlineFontTest, FlattensClosedOutlines) {
  std::string bytes;
  auto font = OpenFile(kDejaVuSans, &bytes);
  ASSERT_NE(font, nullptr);
  FontMetrics m = font->Metrics();
  EXPECT_EQ(m.cap_height, 1493);  // DejaVu's capital height in its 2048-unit em
  EXPECT_GT(m.ascender, m.cap_height);
  EXPECT_LT(m.descender, 0);

  Glyph o;
  ASSERT_TRUE(font->LoadGlyph(U'O', 4, &o));
  ASSERT_EQ(o.paths.size(), 2u);  // outer and inner contour
  for (const auto& path : o.paths) {
    EXPECT_GT(path.size(), 8u);
    EXPECT_EQ(path.front().x, path.back().x);
    EXPECT_EQ(path.front().y, path.back().y);
  }
  EXPECT_GT(o.advance, 0);

  // A finer tolerance gives more chords on the same curves.
  Glyph fine;
  ASSERT_TRUE(font->LoadGlyph(U'O', 0.25f, &fine));
  EXPECT_GT(fine.paths[0].size(), o.paths[0].size());

  Glyph space;
  ASSERT_TRUE(font->LoadGlyph(U' ', 4, &space));
  EXPECT_TRUE(space.paths.empty());
  EXPECT_GT(space.advance, 0);

  EXPECT_FALSE(font->HasCharacter(U'\uE000'));
  Glyph missing;
  EXPECT_FALSE(font->LoadGlyph(U'\uE000', 4, &missing));
}

TEST(OutlineFontTest, RejectsBytesThatAreNoFont) {
  std::string bytes = ReadWholeFile(kDejaVuSans);
  const std::string cases[] = {std::string("not a font at all"), bytes.substr(0, 12),
                               std::string(64, '\0')};
  for (const std::string& c : cases) {
    EXPECT_EQ(OutlineFont::Open(reinterpret_cast<const uint8_t*>(c.data()), c.size()), nullptr)
        << c.size();
  }
  // A font cut short may still open, since FreeType reads tables lazily; its glyphs then fail
  // to load or load from what is there, never from beyond the bytes given.
  for (size_t cut : {size_t(2000), bytes.size() / 2}) {
    std::string part = bytes.substr(0, cut);
    auto font = OutlineFont::Open(reinterpret_cast<const uint8_t*>(part.data()), part.size());
    if (font == nullptr) continue;
    Glyph glyph;
    for (char32_t c : std::u32string(U"AOz~")) font->LoadGlyph(c, 4, &glyph);
  }
}

TEST(OutlineFontTest, DamagedFontsLoadOrFailWithoutHarm) {
  // Damage in the table directory and in glyph data: FreeType refuses the font or its glyphs,
  // and nothing is read beyond the bytes given (the address sanitizer watches).
  const std::string original = ReadWholeFile(kDejaVuSans);
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 40; ++round) {
    std::string bytes = original;
    for (int d = 0; d < 8; ++d) {
      size_t at = round % 2 ? next() % 512 : next() % bytes.size();
      bytes[at] = char(next());
    }
    auto font = OutlineFont::Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (font == nullptr) continue;
    Glyph glyph;
    for (char32_t c : std::u32string(U"AOgé%")) font->LoadGlyph(c, 4, &glyph);
  }
}

}  // namespace
}  // namespace glyphant
