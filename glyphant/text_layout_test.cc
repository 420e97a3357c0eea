#include "glyphant/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "glyphant/hershey_font.h"
#include "glyphant/outline_font.h"
#include "glyphant/test_fonts.h"

namespace glyphant {
namespace {

struct Box {
  // Starts inside out, so the first point added sets all four sides; a box with no points stays
  // that way.
  float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
  void Add(Point p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
};

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = HersheyFont::Parse("rowmans", ReadWholeFile(kRomanSimplex));
    // A fatal failure here makes the test framework skip the test body, so the tests can use font_
    // without checking it.
    ASSERT_NE(font_, nullptr);
  }

  // Lays out a horizontal text, collecting its strokes.
  int Horizontal(std::u32string_view text, const HorizontalLayout& layout) {
    strokes_.clear();
    return LayOutHorizontal(*font_, text, layout, Collect());
  }
  int Arc(std::u32string_view text, const ArcLayout& layout) {
    strokes_.clear();
    return LayOutArc(*font_, text, layout, Collect());
  }
  StrokeSink Collect() {
    // Captures the fixture by pointer, so the sink may only be used while the fixture lives.
    return [this](Point a, Point b) { strokes_.push_back({a, b}); };
  }
  Box Bounds() const {
    Box box;
    for (const auto& s : strokes_) {
      box.Add(s.first);
      box.Add(s.second);
    }
    return box;
  }

  std::unique_ptr<HersheyFont> font_;
  std::vector<std::pair<Point, Point>> strokes_;
};

TEST_F(TextLayoutTest, CapitalsStandOnTheBaselineAtTheirHeight) {
  HorizontalLayout layout;
  layout.x = 5;
  layout.y = 7;
  layout.height = 21;  // one font unit per script unit
  ASSERT_EQ(Horizontal(U"H", layout), 0);
  ASSERT_EQ(strokes_.size(), 3u);  // two stems and the bar
  Box box = Bounds();
  EXPECT_FLOAT_EQ(box.min_y, 7);
  EXPECT_FLOAT_EQ(box.max_y, 28);
  // 5 for the start of the baseline plus 4 for the bearing.
  EXPECT_FLOAT_EQ(box.min_x, 9);   // the left bearing of H is 4 units
  EXPECT_FLOAT_EQ(box.max_x, 23);

  layout.height = 42;
  // The scale is now 42 / 21 = 2, so x runs at 2 * 0.5 = 1 and y at 2 script units per font unit.
  layout.scale_x = 0.5f;
  ASSERT_EQ(Horizontal(U"H", layout), 0);
  box = Bounds();
  EXPECT_FLOAT_EQ(box.max_y, 7 + 42);
  EXPECT_FLOAT_EQ(box.max_x - box.min_x, 14);  // doubled by the height, halved by scale x
}

TEST_F(TextLayoutTest, AdvanceAndGapMoveThePen) {
  HorizontalLayout layout;
  layout.height = 21;
  ASSERT_EQ(Horizontal(U"HH", layout), 0);
  float first_stem = strokes_[0].first.x;
  // Each H has three strokes, so index 3 is the first stroke of the second one.
  float second_stem = strokes_[3].first.x;
  EXPECT_FLOAT_EQ(second_stem - first_stem, 22);  // the advance of H
  layout.gap = 3;
  ASSERT_EQ(Horizontal(U"HH", layout), 0);
  // 22 + 3: the gap is added in script units and is not scaled with the glyphs.
  EXPECT_FLOAT_EQ(strokes_[3].first.x - strokes_[0].first.x, 25);
}

TEST_F(TextLayoutTest, MissingCharacterDrawsNothingAndSaysWhichItWas) {
  HorizontalLayout layout;
  size_t missing = 99;
  EXPECT_EQ(LayOutHorizontal(*font_, U"AB\u00e9", layout, Collect(), &missing),
            GLYPHANT_CHARACTER_MISSING);
  EXPECT_EQ(missing, 2u);
  EXPECT_TRUE(strokes_.empty());
  ArcLayout arc;
  EXPECT_EQ(LayOutArc(*font_, U"A\tB", arc, Collect(), &missing), GLYPHANT_CHARACTER_MISSING);
  EXPECT_EQ(missing, 1u);
  EXPECT_TRUE(strokes_.empty());
}

// Single-stroke glyphs have no areas: a fill leaves them as they are.
TEST_F(TextLayoutTest, HersheyTextIsNeverFilled) {
  HorizontalLayout layout;
  ASSERT_EQ(Horizontal(U"O8", layout), GLYPHANT_OK);
  auto plain = strokes_;
  layout.fill.spacing = 0.01f;
  ASSERT_EQ(Horizontal(U"O8", layout), GLYPHANT_OK);
  ASSERT_EQ(strokes_.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(strokes_[i].first.x, plain[i].first.x);
    EXPECT_EQ(strokes_[i].second.y, plain[i].second.y);
  }
}

// An outline font's letters are hatched inside their outlines by the even-odd rule: the line
// across the middle of "O" runs through its two sides and leaves the counter open; "8" has two
// counters.
TEST(FilledTextLayout, HatchLinesFillTheLettersAndLeaveTheirHolesOpen) {
  std::string bytes = ReadWholeFile(kDejaVuSans);
  auto font = OutlineFont::Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_NE(font, nullptr);
  struct Case {
    char32_t letter;
    float y;          // a hatch line
    size_t runs;      // how many segments it makes
  };
  const Case cases[] = {{U'O', 5, 2}, {U'8', 2.5f, 2}, {U'8', 7.5f, 2}, {U'I', 5, 1}, {U'-', 8, 0}};
  for (const Case& c : cases) {
    std::vector<std::pair<Point, Point>> strokes;
    HorizontalLayout layout;
    layout.height = 10;
    layout.fill = Fill{0.5f, 0, false};
    ASSERT_EQ(LayOutHorizontal(*font, std::u32string(1, c.letter), layout,
                               [&](Point a, Point b) { strokes.push_back({a, b}); }),
              GLYPHANT_OK);
    ASSERT_FALSE(strokes.empty());
    float left = 1e9f, right = -1e9f;
    std::vector<std::pair<float, float>> runs;
    for (const auto& [a, b] : strokes) {
      EXPECT_EQ(a.y, b.y);  // every stroke a hatch line, at the angle 0
      left = std::min({left, a.x, b.x});
      right = std::max({right, a.x, b.x});
      if (a.y == c.y) runs.push_back(std::minmax(a.x, b.x));
    }
    EXPECT_EQ(runs.size(), c.runs) << char(c.letter) << " at " << c.y;
    // The middle of the letter lies in no run of a letter with a counter there.
    if (c.runs == 2) {
      float middle = (left + right) / 2;
      for (const auto& run : runs) {
        EXPECT_FALSE(run.first < middle && middle < run.second) << char(c.letter);
      }
    }
    // Nearest first: no later line has an end nearer to where the one before ended.
    auto distance = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    for (size_t i = 1; i < strokes.size(); ++i) {
      Point at = strokes[i - 1].second;
      for (size_t j = i + 1; j < strokes.size(); ++j) {
        EXPECT_LE(distance(at, strokes[i].first),
                  std::min(distance(at, strokes[j].first), distance(at, strokes[j].second)) +
                      1e-4f)
            << char(c.letter) << " line " << i;
      }
    }
  }
}

TEST_F(TextLayoutTest, ArcTextStandsOnItsCircle) {
  struct Case {
    const char* name;
    bool counter_clockwise;
    int alignment;
    float inner, outer;  // radial extent of the capitals, radius 100, height 10
  } cases[] = {
      {"clockwise on the baseline", false, GLYPHANT_ALIGN_BASELINE, 100, 110},
      {"counter-clockwise on the baseline", true, GLYPHANT_ALIGN_BASELINE, 90, 100},
  };
  for (const Case& c : cases) {
    ArcLayout layout;
    layout.radius = 100;
    layout.height = 10;
    layout.start_angle = float(M_PI / 2);
    layout.counter_clockwise = c.counter_clockwise;
    layout.alignment = c.alignment;
    ASSERT_EQ(Arc(U"HI", layout), 0) << c.name;
    float inner = 1e30f, outer = 0;
    for (const auto& s : strokes_) {
      for (Point p : {s.first, s.second}) {
        // The circle's centre is left at the origin, so the distance from there is the radius.
        float r = std::hypot(p.x, p.y);
        inner = std::min(inner, r);
        outer = std::max(outer, r);
      }
    }
    // The tolerance is needed because glyphs stay flat on the tangent instead of bending. The
    // stems of H stand 7 font units from its middle, 3.33 at this scale, and hypot(100, 3.33) is
    // about 100.06.
    EXPECT_NEAR(inner, c.inner, 0.2f) << c.name;
    EXPECT_NEAR(outer, c.outer, 0.2f) << c.name;
    // From the top of the circle, clockwise text runs toward +x, counter-clockwise toward -x.
    float first = strokes_.front().first.x, last = strokes_.back().first.x;
    EXPECT_EQ(last > first, !c.counter_clockwise) << c.name;
  }
}

TEST_F(TextLayoutTest, ArcAlignmentPutsItsLineOnTheCircle) {
  FontMetrics m = font_->Metrics();
  float scale = 10 / m.cap_height;
  struct Case {
    int alignment;
    float line;  // font units of the line that lies on the circle
  } cases[] = {{GLYPHANT_ALIGN_ASCENDER, m.ascender},
               {GLYPHANT_ALIGN_DESCENDER, m.descender},
               {GLYPHANT_ALIGN_CENTER, (m.ascender + m.descender) / 2},
               {99, 0}};
  for (const Case& c : cases) {
    ArcLayout layout;
    layout.radius = 100;
    layout.height = 10;
    layout.alignment = c.alignment;
    ASSERT_EQ(Arc(U"H", layout), 0);
    // The baseline of H (its lowest points) sits `line` below the circle.
    float inner = 1e30f;
    for (const auto& s : strokes_) {
      inner = std::min({inner, std::hypot(s.first.x, s.first.y),
                        std::hypot(s.second.x, s.second.y)});
    }
    // Text is clockwise by default and stands outward, so raising the line on the circle moves the
    // feet of H inward. The descender's line is negative, which puts them outside the circle.
    EXPECT_NEAR(inner, 100 - c.line * scale, 0.2f) << c.alignment;
  }
}

TEST(DecodeUtf16Test, PairsSurrogatesAndRefusesLoneOnes) {
  std::u32string out;
  // The emoji is stored as D83D DE00, which joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_TRUE(DecodeUtf16(u"a\U0001F600b", &out));
  EXPECT_EQ(out, U"a\U0001F600b");
  const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
  const char16_t lone_low[] = {0xDE00, 0};
  // The unit after the high surrogate is the terminator, which is no low surrogate, so decoding
  // stops there and reads no further.
  const char16_t high_at_end[] = {0xD83D, 0};
  EXPECT_FALSE(DecodeUtf16(lone_high, &out));
  EXPECT_FALSE(DecodeUtf16(lone_low, &out));
  EXPECT_FALSE(DecodeUtf16(high_at_end, &out));
  // Null counts as an empty text, not as an error.
  EXPECT_TRUE(DecodeUtf16(nullptr, &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace glyphant
