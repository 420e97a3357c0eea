#include "glyphant/hershey_font.h"

#include <gtest/gtest.h>

#include "glyphant/test_fonts.h"

namespace glyphant {
namespace {

// Space, then '!' as a dot and a bar, written across two lines as long records may be.
constexpr const char* kTwoGlyphs =
    "  699  1JZ\n"
    "  714  9MWRFRT RRYQZR\n[SZRY\n";

TEST(HersheyFontTest, ParsesRecordsAcrossLineBreaks) {
  auto font = HersheyFont::Parse("tiny", kTwoGlyphs);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->FamilyName(), "tiny");
  EXPECT_TRUE(font->HasCharacter(U' '));
  EXPECT_TRUE(font->HasCharacter(U'!'));
  EXPECT_FALSE(font->HasCharacter(U'"'));
  EXPECT_FALSE(font->HasCharacter(U'\n'));

  Glyph space;
  ASSERT_TRUE(font->LoadGlyph(U' ', 1, &space));
  EXPECT_EQ(space.advance, 16);  // J..Z
  EXPECT_TRUE(space.paths.empty());

  Glyph bang;
  ASSERT_TRUE(font->LoadGlyph(U'!', 1, &bang));
  EXPECT_EQ(bang.advance, 10);  // M..W
  ASSERT_EQ(bang.paths.size(), 2u);
  // Without an H the roman baseline (9) applies; x counts from the left bearing (M = -5).
  ASSERT_EQ(bang.paths[0].size(), 2u);
  EXPECT_EQ(bang.paths[0][0].x, 5);   // R
  EXPECT_EQ(bang.paths[0][0].y, 21);  // F = -12, 9 - (-12)
  EXPECT_EQ(bang.paths[0][1].y, 7);   // T = 2
  EXPECT_EQ(bang.paths[1].size(), 5u);
}

TEST(HersheyFontTest, FlatCapitalKeepsAHeight) {
  // 41 records from U+0020: the last is an H made of one horizontal stroke.
  std::string jhf;
  for (int i = 0; i < 40; ++i) jhf += "  699  1JZ\n";
  jhf += "  508  3G]KPYP\n";
  auto font = HersheyFont::Parse("flat", jhf);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Metrics().cap_height, 21);
}

TEST(HersheyFontTest, RejectsCutRecords) {
  for (const char* text : {"", "  699", "  714  9MWRFRT", "  699  0", "  7x4 xxMW"}) {
    EXPECT_EQ(HersheyFont::Parse("bad", text), nullptr) << text;
  }
}

TEST(HersheyFontTest, ReadsTheRomanSimplexFont) {
  std::string jhf = ReadWholeFile(kRomanSimplex);
  ASSERT_FALSE(jhf.empty());
  auto font = HersheyFont::Parse("rowmans", jhf);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Metrics().cap_height, 21);
  EXPECT_GT(font->Metrics().ascender, 21);
  EXPECT_LT(font->Metrics().descender, 0);
  EXPECT_TRUE(font->HasCharacter(U'~'));
  EXPECT_FALSE(font->HasCharacter(U'\u00e9'));
  Glyph h;
  ASSERT_TRUE(font->LoadGlyph(U'H', 1, &h));
  EXPECT_EQ(h.advance, 22);
  ASSERT_EQ(h.paths.size(), 3u);
  // The left stem runs from the cap line to the baseline.
  EXPECT_EQ(h.paths[0][0].x, 4);
  EXPECT_EQ(h.paths[0][0].y, 21);
  EXPECT_EQ(h.paths[0][1].y, 0);
}

TEST(HersheyFontTest, DamagedFilesParseOrFail) {
  const std::string original = ReadWholeFile(kRomanSimplex);
  uint32_t seed = 3;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    std::string jhf = original;
    for (int d = 0; d < 3; ++d) jhf[next() % jhf.size()] = char(next());
    if (round % 3 == 0) jhf.resize(next() % jhf.size());
    auto font = HersheyFont::Parse("damaged", jhf);
    if (font == nullptr) continue;
    Glyph glyph;
    for (char32_t c = 0x20; c < 0x80; ++c) {
      if (font->LoadGlyph(c, 1, &glyph)) {
        for (const auto& path : glyph.paths) EXPECT_GE(path.size(), 2u);
      }
    }
  }
}

}  // namespace
}  // namespace glyphant
