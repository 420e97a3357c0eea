/*
 * Checks the table of speeds, each stored with an interval and a step, against its own arithmetic,
 * then checks the lookup that turns a requested speed into one such pair. The first test walks the
 * whole table for accuracy and order and pins five entries exactly. The second asks for speeds
 * below, above, on and between entries.
 */
#include "engine/core/speed_table.h"

#include "gtest/gtest.h"

namespace vantrel {
namespace {

TEST(SpeedTableTest, IsSortedAndEveryRatioLiesWithinTwoPercentOfItsPair) {
  const SpeedEntry* table = SpeedTableEntries();
  for (uint32_t i = 0; i < kSpeedEntryCount; ++i) {
    // Entry 219 shows how tight the bound is: 25 / 10 is 2.5 against a stored 2.451, which is 1.96
    // percent off.
    double pair = static_cast<double>(table[i].Step) / table[i].Interval;
    EXPECT_LT(std::abs(table[i].Ratio - pair) / pair, 0.02) << "entry " << i;
    if (i == 0) continue;
    EXPECT_LT(table[i - 1].Ratio, table[i].Ratio) << "entry " << i;
    EXPECT_LT(static_cast<double>(table[i - 1].Step) / table[i - 1].Interval, pair)
        << "entry " << i;
  }
  struct Fixed {
    uint32_t index;
    float ratio;
    uint16_t interval, step;
  };
  const Fixed fixed[] = {{0, 0.020f, 50, 1},
                         {218, 2.449f, 11, 27},
                         {219, 2.451f, 10, 25},
                         {223, 2.850f, 10, 29},
                         {494, 29.951f, 10, 300}};
  for (const Fixed& f : fixed) {
    EXPECT_EQ(table[f.index].Ratio, f.ratio) << "entry " << f.index;
    EXPECT_EQ(table[f.index].Interval, f.interval) << "entry " << f.index;
    EXPECT_EQ(table[f.index].Step, f.step) << "entry " << f.index;
  }
}

TEST(SpeedTableTest, LookupTakesTheNearestEntryAndTiesGoToTheFasterOne) {
  const SpeedEntry* table = SpeedTableEntries();
  // 1.021 (25/26) and 1.022 (24/25) are neighbours whose float midpoint is an exact tie.
  float slower = 1.021f, faster = 1.022f;
  float halfway = (slower + faster) / 2;
  // If the midpoint were rounded towards one neighbour, the halfway case would test nearness
  // instead of the tie rule, so the test stops here.
  ASSERT_EQ(faster - halfway, halfway - slower);
  struct Case {
    float speed;
    uint16_t interval, step;
  };
  const Case cases[] = {
      {0.001f, 50, 1},
      {-5.0f, 50, 1},
      {0.020f, 50, 1},
      {29.951f, 10, 300},
      {30.0f, 10, 300},
      {1e9f, 10, 300},
      {1.021f, 25, 26},
      {halfway, 24, 25},
      {halfway - 0.0001f, 25, 26},
      {halfway + 0.0001f, 24, 25},
  };
  for (const Case& c : cases) {
    SpeedPair pair = LookupSpeedPair(table, kSpeedEntryCount, c.speed);
    EXPECT_EQ(pair.Interval, c.interval) << "speed " << c.speed;
    EXPECT_EQ(pair.Step, c.step) << "speed " << c.speed;
  }
}

}  // namespace
}  // namespace vantrel
