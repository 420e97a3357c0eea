/*
 * Checks the hatching through coordinate lists for small symbols with round module sizes, so that
 * the expected numbers can be worked out by hand. Two fixtures hold the settings for the linear
 * and the matrix path; their Hatch helpers set the style, run the generation and wrap the result
 * in a Fill, and a test changes the settings first when it needs another size, gap or ratio.
 * Further tests cover refused input, which must give null, and the reuse of storage between fills.
 */
#include "barcodes/module_hatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "barcodes/settings.h"
#include "barcodes/testing/fill_data.h"

namespace barcodes {
namespace {

using testing::Coordinates;
using testing::Fill;

// The size is asserted before the loop, which could otherwise read past the end of expected.
// EXPECT_DOUBLE_EQ allows for rounding of a few units in the last place, as grid lines are
// products such as 3 * 0.3.
void ExpectCoordinates(const Fill& fill, const std::vector<double>& expected) {
  ASSERT_NE(fill, nullptr);
  std::vector<double> actual = Coordinates(fill);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "at " << i;
}

class LinearHatchTest : public ::testing::Test {
 protected:
  // Width 3 makes the modules of "AaA" 1 wide, and gap 0.5 then puts two lines in each bar.
  LinearHatchTest() {
    ResetSettings(&settings_);
    settings_.width = 3;
    settings_.height = 1;
    settings_.line_gap = 0.5;
  }

  Fill Hatch(const std::string& modules, int32_t style) {
    settings_.hatching_type = style;
    return Fill(HatchModuleString(modules, &settings_));
  }

  BarcodeSettings settings_;
};

TEST_F(LinearHatchTest, HorizontalLinesCrossAllBarsBeforeTheNextLine) {
  Fill fill = Hatch("AaA", kHatchHorizontal);
  // The bars span 0..1 and 2..3. The line at y = 0 crosses both, then the one at 0.5; y = 1 is the
  // top edge and gets no line, so 2 lines * 2 bars * 4 doubles = 16.
  ExpectCoordinates(fill, {0, 0, 1, 0, 2, 0, 3, 0, 0, 0.5, 1, 0.5, 2, 0.5, 3, 0.5});
  EXPECT_EQ(fill->FillingShapeType, kFillSegments);
  EXPECT_EQ(fill->BufferLength, 16);
}

// A freed fill's storage is reused by the next one: fills alive at the same time never share
// it, whichever is freed first and whatever size comes next.
TEST_F(LinearHatchTest, FillsAliveTogetherKeepTheirOwnCoordinates) {
  // The temporary Fill is destroyed at the end of the statement, so its storage is free for the
  // next call while the copied coordinates stay for comparison.
  const std::vector<double> small = Coordinates(Hatch("AaA", kHatchHorizontal));
  settings_.line_gap = 0.01;
  const std::vector<double> large = Coordinates(Hatch("AaA", kHatchHorizontal));
  // About 100 lines of 8 doubles against 2 such lines, so the small fills further down go into a
  // block far larger than they need.
  ASSERT_GT(large.size(), 40 * small.size());

  Fill first = Hatch("AaA", kHatchHorizontal);   // takes the spare left by `large`
  Fill second = Hatch("AaA", kHatchHorizontal);  // no spare: storage of its own
  EXPECT_EQ(Coordinates(first), large);
  EXPECT_EQ(Coordinates(second), large);
  first.reset();
  settings_.line_gap = 0.5;
  Fill third = Hatch("AaA", kHatchHorizontal);  // reuses the larger block for a small fill
  second.reset();
  Fill fourth = Hatch("AaA", kHatchHorizontal);
  EXPECT_EQ(Coordinates(third), small);
  EXPECT_EQ(Coordinates(fourth), small);
  EXPECT_NE(third->FilledArray, fourth->FilledArray);
}

TEST_F(LinearHatchTest, VerticalLinesStartOnTheGridInsideEachBar) {
  ExpectCoordinates(Hatch("AaA", kHatchVertical),
                    {0, 0, 0, 1, 0.5, 0, 0.5, 1, 2, 0, 2, 1, 2.5, 0, 2.5, 1});
}

TEST_F(LinearHatchTest, InversionFillsTheSpacesOnly) {
  ExpectCoordinates(Hatch("AaA", kHatchVertical), {0, 0, 0, 1, 0.5, 0, 0.5, 1, 2, 0, 2, 1, 2.5, 0, 2.5, 1});
  settings_.invert_image = true;
  ExpectCoordinates(Hatch("AaA", kHatchVertical), {1, 0, 1, 1, 1.5, 0, 1.5, 1});
}

TEST_F(LinearHatchTest, WideElementsTakeThePrintRatio) {
  settings_.print_ratio = 2.5;
  settings_.width = 4.5;
  settings_.invert_image = true;
  // "A b A" is 4.5 modules: the wide space spans x = 1 to 3.5.
  ExpectCoordinates(Hatch("AbA", kHatchHorizontal), {1, 0, 3.5, 0, 1, 0.5, 3.5, 0.5});
}

TEST_F(LinearHatchTest, OtherCharactersTakeNoRoom) {
  // The three other characters have width 0, so the total stays 3 modules; counted as narrow
  // elements they would halve the module width.
  ExpectCoordinates(Hatch("A-a?A\n", kHatchHorizontal), Coordinates(Hatch("AaA", kHatchHorizontal)));
}

TEST_F(LinearHatchTest, SerpentinesAlternateAcrossTheWholePass) {
  // Each bar has two lines; the direction runs on from the first bar to the second.
  ExpectCoordinates(Hatch("AaA", kHatchHorizontalSerpentine),
                    {0, 0, 1, 0, 1, 0.5, 0, 0.5, 2, 0, 3, 0, 3, 0.5, 2, 0.5});
  ExpectCoordinates(Hatch("AaA", kHatchVerticalSerpentine),
                    {0, 0, 0, 1, 0.5, 1, 0.5, 0, 2, 0, 2, 1, 2.5, 1, 2.5, 0});
}

TEST_F(LinearHatchTest, HelixWindsInwardsUntilOppositeEdgesMeet) {
  settings_.width = 1;
  settings_.line_gap = 0.25;
  ExpectCoordinates(Hatch("A", kHatchHelix),
                    {0, 0, 0, 1,   0, 1, 1, 1,   1, 1, 1, 0,              // outer three sides
                     1, 0, 0.25, 0,   0.25, 0, 0.25, 0.75,   0.25, 0.75, 0.75, 0.75,
                     0.75, 0.75, 0.75, 0.25,   0.75, 0.25, 0.5, 0.25,   0.5, 0.25, 0.5, 0.5});
}

TEST_F(LinearHatchTest, HelixStartsOneGridStepInsideAnInnerEdge) {
  settings_.width = 2;
  settings_.line_gap = 0.25;
  Fill fill = Hatch("aA", kHatchHelix);
  ASSERT_NE(fill, nullptr);
  // Left edge x0 = 1 becomes (1 / 0.25 + 1) * 0.25; bottom y0 = 0 stays.
  EXPECT_DOUBLE_EQ(fill->FilledArray[0], 1.25);
  EXPECT_DOUBLE_EQ(fill->FilledArray[1], 0);
}

TEST_F(LinearHatchTest, GridSnapsTheFirstLineToTheNearestMultipleOfTheGap) {
  settings_.width = 2;
  settings_.line_gap = 0.3;
  // The bar spans x = 1 to 2; the first line is at round(1 / 0.3) * 0.3 = 0.9.
  Fill fill = Hatch("aA", kHatchVertical);
  ASSERT_NE(fill, nullptr);
  ASSERT_EQ(fill->BufferLength, 16);
  EXPECT_DOUBLE_EQ(fill->FilledArray[0], 0.9);
  // Lines stand at 0.9, 1.2, 1.5 and 1.8, four doubles each, so index 12 is the x of the fourth;
  // the next, 2.1, lies past the bar.
  EXPECT_DOUBLE_EQ(fill->FilledArray[12], 1.8);
}

TEST_F(LinearHatchTest, DotsMarkTheCentreOfEachFilledElement) {
  Fill fill = Hatch("AaA", kHatchDot);
  ExpectCoordinates(fill, {0.5, 0.5, 2.5, 0.5});
  EXPECT_EQ(fill->FillingShapeType, kFillDots);
}

TEST_F(LinearHatchTest, SymbolSizeLeavesOutTwentyModulesOfQuietZone) {
  settings_.width = 46;
  Fill fill = Hatch(std::string(10, 'a') + "AaA" + std::string(10, 'a'), kHatchVertical);
  ASSERT_NE(fill, nullptr);
  EXPECT_DOUBLE_EQ(fill->SymbolWidth, 6);  // 23 modules of 2, less 20 modules
  EXPECT_DOUBLE_EQ(fill->SymbolHeight, 1);
  EXPECT_DOUBLE_EQ(settings_.symbol_width, 6);
  EXPECT_DOUBLE_EQ(settings_.symbol_height, 1);
}

TEST_F(LinearHatchTest, NoFillDataGivesNoResult) {
  for (int32_t style : {4, 7, -1, 1000}) EXPECT_EQ(Hatch("AaA", style), nullptr) << style;
  // Hatching succeeds with an empty list here, and MakeFillBuffer turns that into null; the two
  // strings below are refused earlier, at a total width of 0.
  EXPECT_EQ(Hatch("aaa", kHatchHorizontal), nullptr);  // no bar
  EXPECT_EQ(Hatch("", kHatchHorizontal), nullptr);
  EXPECT_EQ(Hatch("xyz", kHatchHorizontal), nullptr);  // no element at all
}

TEST_F(LinearHatchTest, UnusableSizesGiveNoResult) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double width, height, gap, ratio;
    const char* modules;
  };
  // Each case spoils one value. The ratio cases contain wide elements because the ratio is checked
  // only when one is met.
  for (const Case& c : {Case{0, 1, 0.5, 3, "AaA"}, Case{-3, 1, 0.5, 3, "AaA"}, Case{kNan, 1, 0.5, 3, "AaA"},
                        Case{kInf, 1, 0.5, 3, "AaA"}, Case{3, 0, 0.5, 3, "AaA"}, Case{3, kInf, 0.5, 3, "AaA"},
                        Case{3, 1, 0, 3, "AaA"}, Case{3, 1, -0.5, 3, "AaA"}, Case{3, 1, kNan, 3, "AaA"},
                        Case{3, 1, 0.5, 0, "AbA"}, Case{3, 1, 0.5, kNan, "BbB"}, Case{3, 1, 0.5, -1, "AbA"}}) {
    settings_.width = c.width;
    settings_.height = c.height;
    settings_.line_gap = c.gap;
    settings_.print_ratio = c.ratio;
    // Dots are left out, since they ignore the gap and would give a fill for the bad gap cases.
    for (int32_t style : {kHatchHorizontal, kHatchVertical, kHatchHelix}) {
      EXPECT_EQ(Hatch(c.modules, style), nullptr)
          << c.width << " " << c.height << " " << c.gap << " " << c.ratio << " style " << style;
    }
  }
}

TEST_F(LinearHatchTest, DotsNeedNoLineGap) {
  settings_.line_gap = 0;
  EXPECT_NE(Hatch("AaA", kHatchDot), nullptr);
}

TEST_F(LinearHatchTest, FillsBeyondTheLimitAreRefusedNotBuilt) {
  // Each bar needs at least 4e9 doubles against a limit of 1 << 26, about 6.7e7, so the estimate
  // refuses the fill before memory is requested.
  settings_.line_gap = 1e-9;  // a billion lines per bar
  for (int32_t style : {kHatchHorizontal, kHatchVertical, kHatchHorizontalSerpentine,
                        kHatchVerticalSerpentine, kHatchHelix}) {
    EXPECT_EQ(Hatch("AaA", style), nullptr) << style;
  }
}

TEST(HatchRectanglesTest, AGapLostBelowTheCoordinatesPrecisionStopsTheHatching) {
  // At 1e20 a step of 1 does not change a double: the lines would never advance.
  const HatchRectangle far_right{1e20, 0, 1e20 + 1e6, 1};
  const HatchRectangle far_up{0, 1e20, 1, 1e20 + 1e6};
  const HatchRectangle far_away{1e20, 1e20, 1e20 + 1e6, 1e20 + 1e6};
  struct Case {
    HatchRectangle rectangle;
    int32_t style;
  };
  // A span of 1e6 with gap 1 is estimated at 4 to 8 million doubles, within the limit, so the
  // refusal has to come from the step that does not advance. HatchRectangles is called directly
  // because the module paths start their coordinates at 0.
  for (const Case& c : {Case{far_right, kHatchVertical}, Case{far_right, kHatchVerticalSerpentine},
                        Case{far_up, kHatchHorizontal}, Case{far_up, kHatchHorizontalSerpentine},
                        Case{far_away, kHatchHelix}}) {
    CoordinateList list;
    EXPECT_FALSE(HatchRectangles({c.rectangle}, c.style, 1, &list)) << c.style;
  }
}

class MatrixHatchTest : public ::testing::Test {
 protected:
  // Height 2 over two rows makes square modules of 1; the width is not set because the matrix path
  // does not read it.
  MatrixHatchTest() {
    ResetSettings(&settings_);
    settings_.height = 2;
    settings_.line_gap = 0.5;
  }

  Fill Hatch(int rows, int cols, std::string cells, int32_t style) {
    // The matrix points into cells_, and data() ends in a terminator, which is how a text shorter
    // than rows * cols is recognised.
    cells_ = std::move(cells);
    settings_.hatching_type = style;
    TwoDStringResult matrix{rows, cols, cells_.data()};
    return Fill(HatchModuleMatrix(matrix, &settings_));
  }

  BarcodeSettings settings_;
  std::string cells_;
};

TEST_F(MatrixHatchTest, DotsAtModuleCentresBottomRowFirst) {
  Fill fill = Hatch(2, 2, "Aa" "aA", kHatchDot);
  ExpectCoordinates(fill, {1.5, 0.5, 0.5, 1.5});
  EXPECT_EQ(fill->FillingShapeType, kFillDots);
}

TEST_F(MatrixHatchTest, EachRowIsOneHatchingPass) {
  // Horizontal: one row's scan lines are done before the next row starts.
  ExpectCoordinates(Hatch(2, 2, "AA" "Aa", kHatchHorizontal),
                    {0, 0, 1, 0, 0, 0.5, 1, 0.5,                                 // bottom row
                     0, 1, 1, 1, 1, 1, 2, 1, 0, 1.5, 1, 1.5, 1, 1.5, 2, 1.5});    // top row
  // Serpentine: the alternation restarts left to right on every row.
  ExpectCoordinates(Hatch(2, 1, "A" "A", kHatchHorizontalSerpentine),
                    {0, 0, 1, 0, 1, 0.5, 0, 0.5, 0, 1, 1, 1, 1, 1.5, 0, 1.5});
}

TEST_F(MatrixHatchTest, SymbolSizeLeavesOutTheQuietZoneModules) {
  settings_.height = 8;
  Fill fill = Hatch(4, 4, "aaaa" "aAAa" "aAAa" "aaaa", kHatchDot);
  ASSERT_NE(fill, nullptr);
  // The modules measure 8 / 4 = 2, and two of them are taken off each dimension, which leaves 4.
  // The four dark cells give 4 dots * 2 doubles.
  EXPECT_DOUBLE_EQ(fill->SymbolHeight, 4);
  EXPECT_DOUBLE_EQ(fill->SymbolWidth, 4);
  EXPECT_EQ(fill->BufferLength, 8);
}

TEST_F(MatrixHatchTest, InversionFillsTheLightModules) {
  settings_.invert_image = true;
  ExpectCoordinates(Hatch(2, 2, "Aa" "AA", kHatchDot), {1.5, 1.5});
}

TEST_F(MatrixHatchTest, MalformedMatricesGiveNoResult) {
  EXPECT_EQ(Hatch(0, 2, "AA", kHatchDot), nullptr);
  // Refused before the conversion to size_t, which would turn -1 into a huge count.
  EXPECT_EQ(Hatch(2, -1, "AA", kHatchDot), nullptr);
  EXPECT_EQ(Hatch(2, 2, "AA", kHatchDot), nullptr);  // cells shorter than 2 x 2
  TwoDStringResult no_cells{2, 2, nullptr};
  EXPECT_EQ(HatchModuleMatrix(no_cells, &settings_), nullptr);
  EXPECT_EQ(Hatch(2, 2, "aaaa", kHatchDot), nullptr);  // nothing dark
  EXPECT_EQ(Hatch(2, 2, "AAAA", 4), nullptr);
}

}  // namespace
}  // namespace barcodes
