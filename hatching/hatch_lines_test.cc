#include "hatching/hatch_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace hatching {
namespace {

Contour Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Rounded to 1e-9, so that turned coordinates compare exactly.
std::vector<std::vector<double>> Rounded(const std::vector<Segment>& segments) {
  std::vector<std::vector<double>> out;
  auto r = [](double v) { return std::round(v * 1e9) / 1e9 + 0.0; };
  for (const Segment& s : segments) out.push_back({r(s.from.x), r(s.from.y), r(s.to.x), r(s.to.y)});
  return out;
}

TEST(HatchContoursTest, FillsInsideTheContoursUnderTheEvenOddRule) {
  using Lines = std::vector<std::vector<double>>;
  struct Case {
    const char* name;
    std::vector<Contour> contours;
    double gap, angle;
    Lines expected;
  };
  const double quarter = std::numbers::pi / 2;
  const Case cases[] = {
      {"square", {Square(0, 0, 1, 1)}, 0.5, 0, {{0, 0, 1, 0}, {0, 0.5, 1, 0.5}}},
      // Lines on the multiples of the gap, not from the shape's edge.
      {"off the grid", {Square(0.3, 0.3, 1, 1)}, 0.5, 0, {{0.3, 0.5, 1, 0.5}}},
      // A hole (the inner contour, whichever way it runs) splits the lines through it.
      {"hole",
       {Square(0, 0, 3, 3), Square(1, 1, 2, 2)},
       1,
       0,
       {{0, 0, 3, 0}, {0, 1, 1, 1}, {2, 1, 3, 1}, {0, 2, 3, 2}}},  // the top edge is outside
      // Overlapping contours cancel where they overlap.
      {"overlap", {Square(0, 0, 2, 1), Square(1, 0, 3, 1)}, 1, 0, {{0, 0, 1, 0}, {2, 0, 3, 0}}},
      // A line through a vertex counts the two edges that meet there once.
      {"vertex", {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}}, 1, 0, {{-1, 0, 1, 0}}},
      // Turned a quarter: lines along y, on the grid of x.
      {"turned", {Square(0, 0, 1, 2)}, 0.5, quarter, {{0, 0, 0, 2}, {0.5, 0, 0.5, 2}}},
      {"empty", {}, 1, 0, {}},
      {"not finite", {{{0, 0}, {INFINITY, 0}, {1, 1}}, Square(0, 0, 1, 1)}, 0.5, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<Segment> out;
    ASSERT_TRUE(HatchContours(c.contours, c.gap, c.angle, 1000, &out)) << c.name;
    Lines got = Rounded(out);
    // A turned fill crosses the lines from the other side: compare without direction or order.
    for (auto& l : got) {
      if (l[1] > l[3] || (l[1] == l[3] && l[0] > l[2])) l = {l[2], l[3], l[0], l[1]};
    }
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) {
      return std::tie(a[1], a[0]) < std::tie(b[1], b[0]);
    });
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(HatchContoursTest, RefusesAGapThatIsNoneOrTooFine) {
  std::vector<Segment> out;
  for (double gap : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    EXPECT_FALSE(HatchContours({Square(0, 0, 1, 1)}, gap, 0, 1000, &out)) << gap;
  }
  EXPECT_FALSE(HatchContours({Square(0, 0, 1, 1)}, 1e-6, 0, 1000, &out));
  EXPECT_FALSE(HatchContours({Square(0, 0, 1, 1)}, 1, NAN, 1000, &out));
  EXPECT_TRUE(out.empty());
}

TEST(OrderNearestFirstTest, TakesTheNearestEndNextAndTurnsSegmentsToIt) {
  std::vector<Segment> segments = {
      {{10, 0}, {11, 0}}, {{2, 1}, {0, 1}}, {{0, 0}, {2, 0}}, {{11, 1}, {10, 1}}};
  Point end = OrderNearestFirst(&segments, {0, 0});
  EXPECT_EQ(Rounded(segments), (std::vector<std::vector<double>>{
                                   {0, 0, 2, 0}, {2, 1, 0, 1}, {10, 1, 11, 1}, {11, 0, 10, 0}}));
  EXPECT_EQ(end.x, 10);
  EXPECT_EQ(end.y, 0);
}

}  // namespace
}  // namespace hatching
