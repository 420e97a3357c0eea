// The exports of libglyphant.so as the script engine calls them.
#include "glyphant/glyphant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "glyphant/test_fonts.h"

namespace glyphant {
namespace {

struct Stroke {
  float x1, y1, x2, y2;
};
std::vector<Stroke> g_strokes;

int32_t Collect(float x1, float y1, float x2, float y2) {
  g_strokes.push_back({x1, y1, x2, y2});
  return 0;
}

constexpr double kParameters[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};

class GlyphantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFontState();
    regular_ = FontBlock(ReadWholeFile(kDejaVuSans));
    bold_ = FontBlock(ReadWholeFile(kDejaVuSansBold));
    hershey_ = HersheyBlock("RomanSimplex", ReadWholeFile(kRomanSimplex));
    garbage_ = FontBlock("this is no font");
  }
  void TearDown() override { ClearFontState(); }

  int AddAll() {
    const void* blocks[] = {regular_.data(), garbage_.data(), bold_.data(), hershey_.data()};
    return AddFontData(blocks, 4);
  }

  // Renders `text` in `font` at height 10 and returns the result; strokes in g_strokes.
  int Render(const char16_t* font, const char16_t* text) {
    std::u16string font_name(font ? font : u""), body(text);
    GlyphantHorizontalText record{};
    record.FontName = font ? font_name.data() : nullptr;
    record.Height = 10;
    record.ScaleX = record.ScaleY = 1;
    record.Text = body.data();
    g_strokes.clear();
    return RenderTextFromMemory(&record, kParameters, Collect);
  }

  std::vector<uint8_t> regular_, bold_, hershey_, garbage_;
};

TEST_F(GlyphantTest, AddedFontsAreKnownByTheirNamesUntilCleared) {
  EXPECT_EQ(Render(u"DejaVu Sans", u"A"), GLYPHANT_UNKNOWN_FONT);
  EXPECT_EQ(AddAll(), 3);  // the garbage block is no font
  struct Case {
    const char16_t* name;
    int result;
  } cases[] = {
      {u"DejaVu Sans", 0},      {u"dejavu sans", 0},  {u"DEJAVUSANS-BOLD", 0},
      {u"DejaVu Sans Bold", 0}, {u"romansimplex", 0}, {u"DejaVu", 1},
      {u"DejaVu Sans Boldx", 1}, {u"", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.name, u"Ab"), c.result) << std::string(c.name, c.name + 3);
    EXPECT_EQ(g_strokes.empty(), c.result != 0);
  }
  EXPECT_EQ(Render(nullptr, u"Ab"), GLYPHANT_UNKNOWN_FONT);

  ClearFontTable();
  EXPECT_EQ(Render(u"DejaVu Sans", u"A"), GLYPHANT_UNKNOWN_FONT);
  EXPECT_EQ(Render(u"RomanSimplex", u"A"), GLYPHANT_UNKNOWN_FONT);
}

// The width of what was drawn.
float DrawnWidth() {
  float lo = 1e30f, hi = -1e30f;
  for (const Stroke& s : g_strokes) {
    lo = std::min({lo, s.x1, s.x2});
    hi = std::max({hi, s.x1, s.x2});
  }
  return hi - lo;
}

TEST_F(GlyphantTest, FullNameFindsItsOwnStyleBeforeAFamily) {
  // Only the bold style: the family name finds it.
  const void* bold_only[] = {bold_.data()};
  ASSERT_EQ(AddFontData(bold_only, 1), 1);
  ASSERT_EQ(Render(u"DejaVu Sans", u"l"), 0);
  float bold_width = DrawnWidth();
  // With the regular style added after it, the same name is the regular's full name.
  const void* regular_too[] = {regular_.data()};
  ASSERT_EQ(AddFontData(regular_too, 1), 1);
  ASSERT_EQ(Render(u"DejaVu Sans", u"l"), 0);
  float regular_width = DrawnWidth();
  EXPECT_LT(regular_width, bold_width);  // the stem of a bold l is wider
  ASSERT_EQ(Render(u"DejaVu Sans Bold", u"l"), 0);
  EXPECT_FLOAT_EQ(DrawnWidth(), bold_width);
}

TEST_F(GlyphantTest, PushAndPopKeepTheStateOfTheOuterJob) {
  const void* outer[] = {regular_.data()};
  const void* nested[] = {hershey_.data()};
  AddFontData(outer, 1);
  EXPECT_EQ(PushFontState(), 0);
  // The nested job sees the outer fonts, adds its own and clears them all at its end.
  EXPECT_EQ(Render(u"DejaVu Sans", u"x"), 0);
  AddFontData(nested, 1);
  EXPECT_EQ(Render(u"RomanSimplex", u"x"), 0);
  ClearFontTable();
  EXPECT_EQ(Render(u"DejaVu Sans", u"x"), GLYPHANT_UNKNOWN_FONT);
  EXPECT_EQ(PopFontState(), 0);
  EXPECT_EQ(Render(u"DejaVu Sans", u"x"), 0);
  EXPECT_EQ(Render(u"RomanSimplex", u"x"), GLYPHANT_UNKNOWN_FONT);
  // A pop without a push leaves the state alone.
  EXPECT_EQ(PopFontState(), 1);
  EXPECT_EQ(Render(u"DejaVu Sans", u"x"), 0);
}

TEST_F(GlyphantTest, ClearFontStateForgetsSavedStatesToo) {
  const void* blocks[] = {regular_.data()};
  AddFontData(blocks, 1);
  PushFontState();
  ClearFontState();
  EXPECT_EQ(PopFontState(), 1);
  EXPECT_EQ(Render(u"DejaVu Sans", u"x"), GLYPHANT_UNKNOWN_FONT);
}

TEST_F(GlyphantTest, CharacterOutsideTheFontDrawsNothing) {
  AddAll();
  EXPECT_EQ(Render(u"RomanSimplex", u"caf\u00e9"), GLYPHANT_CHARACTER_MISSING);
  EXPECT_TRUE(g_strokes.empty());
  EXPECT_EQ(Render(u"DejaVu Sans", u"caf\u00e9"), 0);
  EXPECT_EQ(Render(u"DejaVu Sans", u"a\uE000"), GLYPHANT_CHARACTER_MISSING);
  EXPECT_TRUE(g_strokes.empty());
}

TEST_F(GlyphantTest, HorizontalTextIsPlacedAtItsAnchorAndHeight) {
  const void* blocks[] = {regular_.data()};
  AddFontData(blocks, 1);
  std::u16string name = u"DejaVu Sans", text = u"HH";
  GlyphantHorizontalText record{};
  record.FontName = name.data();
  record.Text = text.data();
  record.Height = 10;
  record.ScaleX = 1;
  record.ScaleY = 1;
  record.X = 100;
  record.Y = 50;
  record.Angle = 1.0f;  // turned by the caller's transform, not here
  g_strokes.clear();
  ASSERT_EQ(RenderTextFromMemory(&record, nullptr, Collect), 0);
  float min_y = 1e30f, max_y = -1e30f, min_x = 1e30f;
  for (const Stroke& s : g_strokes) {
    min_y = std::min({min_y, s.y1, s.y2});
    max_y = std::max({max_y, s.y1, s.y2});
    min_x = std::min({min_x, s.x1, s.x2});
  }
  EXPECT_NEAR(min_y, 50, 1e-3);
  EXPECT_NEAR(max_y, 60, 1e-3);
  EXPECT_GT(min_x, 100);
  EXPECT_LT(min_x, 102);
  // Strokes of one outline are connected: each starts where the last ended, except at the
  // start of a new contour (a rectangle-like H has one contour per glyph).
  size_t breaks = 0;
  for (size_t i = 1; i < g_strokes.size(); ++i) {
    if (g_strokes[i].x1 != g_strokes[i - 1].x2 || g_strokes[i].y1 != g_strokes[i - 1].y2)
      ++breaks;
  }
  EXPECT_EQ(breaks, 1u);
}

TEST_F(GlyphantTest, ArcTextRendersAlongItsCircle) {
  AddAll();
  std::u16string name = u"RomanSimplex", text = u"ARC TEXT";
  GlyphantArcText record{};
  record.FontName = name.data();
  record.Text = text.data();
  record.Height = 5;
  record.Radius = 50;
  record.CenterX = 10;
  record.CenterY = 20;
  record.StartAngle = 2.5f;
  g_strokes.clear();
  ASSERT_EQ(RenderRingTextFromMemory(&record, kParameters, Collect), 0);
  ASSERT_FALSE(g_strokes.empty());
  for (const Stroke& s : g_strokes) {
    float r = std::hypot(s.x1 - 10, s.y1 - 20);
    EXPECT_GT(r, 50 - 0.5 * 5 / 21 * 16);  // no lower than the deepest descender
    EXPECT_LT(r, 50 + 5 * 1.6);
  }
  record.FontName = nullptr;
  EXPECT_EQ(RenderRingTextFromMemory(&record, kParameters, Collect), GLYPHANT_UNKNOWN_FONT);
}

void AppendName(const char* name, void* names) {
  static_cast<std::vector<std::string>*>(names)->push_back(name);
}

// The names ListFontNames gives are the names a text's font member finds.
TEST(ListFontNamesTest, GivesTheNamesTheFontIsKnownBy) {
  struct Case {
    std::vector<uint8_t> block;
    std::vector<std::string> names;  // empty: not a font
  };
  const Case cases[] = {
      {FontBlock(ReadWholeFile(kDejaVuSansBold)),
       {"DejaVu Sans", "DejaVu Sans Bold", "DejaVuSans-Bold"}},
      {HersheyBlock("rowmans", ReadWholeFile(kRomanSimplex)), {"rowmans"}},
      {FontBlock("not a font at all"), {}},
      {FontBlock(""), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    int32_t count = ListFontNames(c.block.data(), AppendName, &names);
    if (c.names.empty()) {
      EXPECT_EQ(count, -1);
      EXPECT_TRUE(names.empty());
      continue;
    }
    EXPECT_EQ(count, int32_t(c.names.size()));
    EXPECT_EQ(names, c.names);
    ClearFontState();
    const void* block = c.block.data();
    ASSERT_EQ(AddFontData(&block, 1), 1);
    for (const std::string& name : names) {
      std::u16string wide(name.begin(), name.end()), letter(u"A");
      GlyphantHorizontalText text{};
      text.FontName = wide.data();
      text.Height = 10;
      text.ScaleX = text.ScaleY = 1;
      text.Text = letter.data();
      EXPECT_EQ(RenderTextFromMemory(&text, kParameters, Collect), 0) << name;
    }
    ClearFontState();
  }
}

}  // namespace
}  // namespace glyphant
