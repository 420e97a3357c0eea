// DXF drawings to vector image sections: each entity kind gives the geometry it stands for
// (within the chord tolerance), inserts carry their transforms, and damaged files are refused.
#include "artwork/dxf_vector_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/coding.h"
#include "formats/package_format.h"

namespace vantrel {
namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// Writes each pair the way ASCII DXF lays out a group: the code on one line, its value on the
// next, so {0, "LINE"} becomes "0\nLINE\n". Values go through as text, which lets a test give a
// number such as "1e300" exactly as a file would spell it.
std::string Groups(const Pairs& pairs) {
  std::string text;
  for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

// A drawing in millimetres with the given entities (and blocks).
Bytes Dxf(const Pairs& entities, const Pairs& blocks = {}, int insunits = 4) {
  // $INSUNITS 4 stands for millimetres and 1 for inches; the units test passes 1 to get a factor
  // of 25.4.
  std::string text = Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"},
                             {70, std::to_string(insunits)}, {0, "ENDSEC"}});
  // Blocks stand ahead of the entities, as is usual in DXF, so a definition comes before the
  // INSERT that names it. With no blocks the section is still written, empty.
  text += Groups({{0, "SECTION"}, {2, "BLOCKS"}}) + Groups(blocks) + Groups({{0, "ENDSEC"}});
  // The closing EOF group matters: DamagedFilesAreRefused cuts the text just before it and expects
  // a refusal.
  text += Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + Groups(entities) +
          Groups({{0, "ENDSEC"}, {0, "EOF"}});
  return Bytes(text.begin(), text.end());
}

// One jump and the marks that follow it. The jump's target is the first point, so a single line
// decodes to two points, and a POINT to one point with dot set.
struct Path {
  std::vector<Point2> points;
  bool dot = false;
};

// The section's jumps and marks as paths, in job units.
std::vector<Path> Decode(const Bytes& section) {
  std::vector<Path> paths;
  // Walks the section record by record: a four-byte code first, then, for a jump or a mark, x and
  // y as 32-bit floats. Each branch advances by its own record's size, so a wrong step would make
  // every later code unreadable.
  for (size_t at = 0; at + 4 <= section.size();) {
    uint32_t code = DecodeFixed32(&section[at]);
    if (code == kVectorJump || code == kVectorMark) {
      Point2 p{DecodeFloat32(&section[at + 4]), DecodeFloat32(&section[at + 8])};
      // A jump opens a new path; a mark adds to the path opened last. Both then store their point
      // through the same line.
      if (code == kVectorJump) paths.emplace_back();
      paths.back().points.push_back(p);
      at += kVectorMoveSize;
    } else {
      // Any other code counts as a dwell. EXPECT records a mismatch without stopping, and the step
      // below still moves the walk past the word.
      EXPECT_EQ(code, kVectorDwell);
      paths.back().dot = true;
      at += kVectorWordSize;
    }
  }
  return paths;
}

// Runs both stages with the same options, since reading applies the tolerance, layers and scale
// while building writes job units. The checks are EXPECT because gtest's ASSERT cannot be used in
// a function that returns a value; after a failure the decoded list may be empty, which is why
// callers assert its size before indexing.
std::vector<Path> Convert(const Bytes& dxf, VectorImageOptions options = {}) {
  Drawing drawing;
  std::string error;
  EXPECT_TRUE(ReadDrawing(dxf, options, &drawing, &error)) << error;
  Bytes section;
  EXPECT_TRUE(BuildVectorImage(drawing, options, &section, &error)) << error;
  return Decode(section);
}

// The default tolerance leaves room for the rounding of coordinates to 32-bit floats in the
// section.
void ExpectNear(Point2 p, Point2 q, double tolerance = 1e-4) {
  EXPECT_NEAR(p.x, q.x, tolerance);
  EXPECT_NEAR(p.y, q.y, tolerance);
}

// Every point on the circle, every chord's middle within the tolerance of it.
void ExpectOnCircle(const Path& path, Point2 centre, double radius, double tolerance) {
  // With both ends on the circle, a chord strays furthest at its middle, by the radius less the
  // middle's distance from the centre. For radius 10 and tolerance 0.01 a chord may span about 5.1
  // degrees, so a quarter circle needs at least 18. This bounds the error from above: a finer
  // flattening passes too.
  for (size_t i = 0; i < path.points.size(); ++i) {
    Point2 p = path.points[i];
    EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), radius, 1e-4);
    if (i == 0) continue;
    Point2 q = path.points[i - 1], mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
    EXPECT_LE(radius - std::hypot(mid.x - centre.x, mid.y - centre.y), tolerance + 1e-6);
  }
}

TEST(DxfVectorImageTest, LinesArcsAndCirclesKeepTheirGeometry) {
  std::vector<Path> paths = Convert(Dxf({{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "2"}, {11, "5"},
                                         {21, "2"}}));
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].points.size(), 2u);
  ExpectNear(paths[0].points[0], {1, 2});
  ExpectNear(paths[0].points[1], {5, 2});

  // A tolerance other than the default, so that the arc is checked against the option's value.
  VectorImageOptions coarse;
  coarse.tolerance_mm = 0.01;
  paths = Convert(Dxf({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "10"}, {50, "0"},
                       {51, "90"}}), coarse);
  ASSERT_EQ(paths.size(), 1u);
  ExpectOnCircle(paths[0], {0, 0}, 10, 0.01);
  // The arc's ends, in the order the nearest-first walk from the origin meets them.
  ExpectNear(paths[0].points.front(), {10, 0});
  // Both ends lie 10 from the origin, so nearness does not decide between them; the arc is
  // expected in its drawn direction, from 0 to 90 degrees.
  ExpectNear(paths[0].points.back(), {0, 10});

  paths = Convert(Dxf({{0, "CIRCLE"}, {8, "0"}, {10, "3"}, {20, "4"}, {40, "2"}}));
  ASSERT_EQ(paths.size(), 1u);
  ExpectOnCircle(paths[0], {3, 4}, 2, 0.003);
  // A full circle must come back to its starting point, or the mark would leave a gap one chord
  // wide.
  ExpectNear(paths[0].points.front(), paths[0].points.back());
}

TEST(DxfVectorImageTest, BulgesTurnBothWays) {
  // A bulge is the tangent of a quarter of the arc's angle, and a positive one turns
  // counter-clockwise, which puts the arc below a chord drawn left to right. The arc's height is
  // the bulge times half the chord: here the chord is 2, so bulge 1 is a half circle reaching y =
  // -1, and 0.41421356 (a 90 degree arc) reaches y = -0.41421356.
  struct Case {
    const char* bulge;
    double mid_y;  // the arc's lowest or highest point, half-way along the chord
  } cases[] = {{"1", -1}, {"-1", 1}, {"0.41421356", -0.41421356}};
  for (const Case& c : cases) {
    std::vector<Path> paths = Convert(Dxf({{0, "LWPOLYLINE"}, {8, "0"}, {90, "2"}, {70, "0"},
                                           {10, "0"}, {20, "0"}, {42, c.bulge}, {10, "2"},
                                           {20, "0"}}));
    ASSERT_EQ(paths.size(), 1u) << c.bulge;
    const std::vector<Point2>& p = paths[0].points;
    ExpectNear(p.front(), {0, 0});
    ExpectNear(p.back(), {2, 0});
    // Keeps the y furthest from the chord together with its sign, so an arc on the wrong side
    // fails. The flattened points may straddle the true extreme, hence the check within the chord
    // tolerance.
    double extreme = 0;
    for (Point2 q : p) {
      if (std::fabs(q.y) > std::fabs(extreme)) extreme = q.y;
    }
    EXPECT_NEAR(extreme, c.mid_y, 0.003) << c.bulge;
  }
}

TEST(DxfVectorImageTest, ClosedPolylinesEllipsesSplinesAndPoints) {
  std::vector<Path> paths = Convert(Dxf({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "1"},
                                         {0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"},
                                         {0, "VERTEX"}, {8, "0"}, {10, "4"}, {20, "0"},
                                         {0, "VERTEX"}, {8, "0"}, {10, "4"}, {20, "3"},
                                         {0, "SEQEND"}}));
  ASSERT_EQ(paths.size(), 1u);
  // Three vertices plus the return to the first: the closed flag (70 = 1) adds the fourth point.
  ASSERT_EQ(paths[0].points.size(), 4u);
  ExpectNear(paths[0].points.back(), paths[0].points.front());

  // A half ellipse: major axis 4 along x, ratio 0.5, parameters 0 to pi.
  paths = Convert(Dxf({{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"},
                       {40, "0.5"}, {41, "0"}, {42, "3.14159265358979"}}));
  ASSERT_EQ(paths.size(), 1u);
  // The half axes are 4 and 4 * 0.5 = 2, so points on the curve satisfy x²/16 + y²/4 = 1. The
  // lower half would satisfy this as well; the check of the top below tells the two apart.
  for (Point2 p : paths[0].points) EXPECT_NEAR(p.x * p.x / 16 + p.y * p.y / 4, 1.0, 1e-4);
  double top = 0;
  for (Point2 p : paths[0].points) top = std::max(top, p.y);
  EXPECT_NEAR(top, 2.0, 0.003);

  // A quadratic Bezier as a spline: (0,0), (1,2), (2,0) passes through (1,1).
  paths = Convert(Dxf({{0, "SPLINE"}, {8, "0"}, {70, "8"}, {71, "2"}, {72, "6"}, {73, "3"},
                       {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                       {10, "0"}, {20, "0"}, {10, "1"}, {20, "2"}, {10, "2"}, {20, "0"}}));
  ASSERT_EQ(paths.size(), 1u);
  ExpectNear(paths[0].points.front(), {0, 0});
  ExpectNear(paths[0].points.back(), {2, 0});
  // The control points give x = 2t and y = 4t(1 - t), which is y = 2x - x². The spline's six knots
  // are its three control points plus its degree 2 plus 1, repeated at both ends so that the curve
  // starts and ends on its outer control points.
  for (Point2 p : paths[0].points) EXPECT_NEAR(p.y, 2 * p.x - p.x * p.x, 0.003);

  paths = Convert(Dxf({{0, "POINT"}, {8, "0"}, {10, "7"}, {20, "8"}}));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths[0].dot);
  ExpectNear(paths[0].points[0], {7, 8});
}

TEST(DxfVectorImageTest, InsertsCarryScaleRotationArraysAndNesting) {
  // TICK's base point is (1, 0) and not the origin, so the test notices if it is not subtracted
  // before scaling: the line would then run from (10, 13) to (10, 16).
  Pairs blocks = {{0, "BLOCK"}, {8, "0"}, {2, "TICK"}, {70, "0"}, {10, "1"}, {20, "0"},
                  {0, "LINE"}, {8, "0"}, {10, "1"}, {20, "0"}, {11, "2"}, {21, "0"},
                  {0, "ENDBLK"},
                  {0, "BLOCK"}, {8, "0"}, {2, "TWO"}, {70, "0"}, {10, "0"}, {20, "0"},
                  {0, "INSERT"}, {8, "0"}, {2, "TICK"}, {10, "0"}, {20, "0"},
                  {0, "ENDBLK"}};
  // TICK's line runs 1 unit from its base point; placed at (10, 10), scaled 3, turned 90 degrees
  // it runs from (10, 10) to (10, 13).
  std::vector<Path> paths = Convert(Dxf({{0, "INSERT"}, {8, "0"}, {2, "TICK"}, {10, "10"},
                                         {20, "10"}, {41, "3"}, {42, "3"}, {50, "90"}},
                                        blocks));
  ASSERT_EQ(paths.size(), 1u);
  ExpectNear(paths[0].points[0], {10, 10});
  ExpectNear(paths[0].points[1], {10, 13});

  // A 2 x 1 array of the nested block, columns 5 apart, mirrored by a negative x scale.
  paths = Convert(Dxf({{0, "INSERT"}, {8, "0"}, {2, "TWO"}, {10, "0"}, {20, "0"}, {41, "-1"},
                       {70, "2"}, {71, "1"}, {44, "5"}}, blocks));
  ASSERT_EQ(paths.size(), 2u);
  // The mirror turns the line's 0 to 1 into 0 to -1, but the column spacing stays +5: the copies
  // cover -1 to 0 and 4 to 5. Spacing mirrored as well would give -6 and -5 instead. The values
  // are sorted so that path order plays no part, and compared exactly because small whole numbers
  // survive 32-bit floats.
  std::vector<double> xs;
  for (const Path& p : paths) {
    for (Point2 q : p.points) xs.push_back(q.x);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<double>{-1, 0, 4, 5}));
}

TEST(DxfVectorImageTest, UnitsLayersOrderAndWhatIsLeftOut) {
  Pairs line = {{0, "LINE"}, {8, "Cut"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}};
  // Inches into a job in millimetres.
  VectorImageOptions options;
  std::vector<Path> paths = Convert(Dxf(line, {}, 1), options);
  ExpectNear(paths[0].points[1], {25.4, 0});
  // Millimetres into a job in inches.
  options.units_per_mm = 1 / 25.4;
  paths = Convert(Dxf(line, {}, 4), options);
  ExpectNear(paths[0].points[1], {1 / 25.4, 0});

  Pairs two_layers = line;
  two_layers.insert(two_layers.end(), {{0, "LINE"}, {8, "Engrave"}, {10, "5"}, {20, "5"},
                                       {11, "6"}, {21, "5"}});
  VectorImageOptions only_cut;
  // Matches the file's "Cut" despite the letter case; the line on "Engrave" is dropped.
  only_cut.layers = {"CUT"};
  EXPECT_EQ(Convert(Dxf(two_layers), only_cut).size(), 1u);

  // The nearest path next, reversed when its end is nearer.
  paths = Convert(Dxf({{0, "LINE"}, {8, "0"}, {10, "10"}, {20, "0"}, {11, "20"}, {21, "0"},
                       {0, "LINE"}, {8, "0"}, {10, "9"}, {20, "0"}, {11, "1"}, {21, "0"}}));
  ASSERT_EQ(paths.size(), 2u);
  // From the origin the nearest end is (1, 0), the second line's end, so that line comes first and
  // reversed. It finishes at (9, 0), one unit from the start of the other.
  ExpectNear(paths[0].points[0], {1, 0});
  ExpectNear(paths[1].points[0], {10, 0});

  Drawing drawing;
  std::string error;
  ASSERT_TRUE(ReadDrawing(Dxf({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"},
                               {1, "hi"}, {0, "HATCH"}, {8, "0"}, {0, "TEXT"}, {8, "0"}}),
                          {}, &drawing, &error));
  // The list is sorted by type and not by first appearance: TEXT comes first in the file but HATCH
  // leads here. Entities that cannot be marked do not fail the read; the refusal comes when the
  // section is built.
  EXPECT_EQ(drawing.left_out,
            (std::vector<std::pair<std::string, int>>{{"HATCH", 1}, {"TEXT", 2}}));
  Bytes section;
  EXPECT_FALSE(BuildVectorImage(drawing, {}, &section, &error));
  EXPECT_EQ(error, "the drawing holds nothing to mark");
}

// The distance from p to the polyline through curve.
double DistanceToCurve(Point2 p, const std::vector<Point2>& curve) {
  // Projects p onto each segment and clamps the result to the segment's ends. For p = (3, 1) and a
  // segment from (0, 0) to (2, 0), t is 1.5, clamped to 1, and the distance is about 1.414. A
  // segment of no length uses t = 0, which avoids dividing by zero. Fewer than two curve points
  // give infinity.
  double best = INFINITY;
  for (size_t i = 1; i < curve.size(); ++i) {
    Point2 a = curve[i - 1], b = curve[i];
    double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0)
                           : 0.0;
    best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
  }
  return best;
}

// A circle of radius 10 in a block, inserted through chains of scales, mirrors and nesting:
// every chord stays within the tolerance of the circle's image where it is marked.
TEST(DxfVectorImageTest, TheToleranceHoldsAfterEveryInsertTransform) {
  // OUTER doubles RING, so inserting it at 1.5 gives radius 10 * 2 * 1.5 = 30. Flattening inside
  // the block, before the transforms, would let an error of 0.003 grow to 0.009 at scale 3.
  Pairs blocks = {{0, "BLOCK"}, {8, "0"}, {2, "RING"}, {70, "0"}, {10, "0"}, {20, "0"},
                  {0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "10"},
                  {0, "ENDBLK"},
                  {0, "BLOCK"}, {8, "0"}, {2, "OUTER"}, {70, "0"}, {10, "0"}, {20, "0"},
                  {0, "INSERT"}, {8, "0"}, {2, "RING"}, {10, "0"}, {20, "0"}, {41, "2"},
                  {42, "2"},
                  {0, "ENDBLK"}};
  struct Case {
    const char* name;
    const char* block;
    const char *sx, *sy;
    double ax, ay;  // the circle's image: x = ax cos t, y = ay sin t
  } cases[] = {
      {"scale 3", "RING", "3", "3", 30, 30},
      {"non-uniform 3 x 1", "RING", "3", "1", 30, 10},
      {"mirrored", "RING", "-3", "3", 30, 30},
      {"nested 2 inside 1.5", "OUTER", "1.5", "1.5", 30, 30},
  };
  constexpr double kTolerance = 0.003;
  for (const Case& c : cases) {
    std::vector<Path> paths = Convert(Dxf({{0, "INSERT"}, {8, "0"}, {2, c.block}, {10, "0"},
                                           {20, "0"}, {41, c.sx}, {42, c.sy}}, blocks));
    ASSERT_EQ(paths.size(), 1u) << c.name;
    // The reference curve is itself a polyline, but with 20000 steps its own chords stray by less
    // than 4e-7 at radius 30, well inside the 2e-5 of slack below.
    std::vector<Point2> image;
    for (int i = 0; i <= 20000; ++i) {
      double t = 2 * 3.14159265358979323846 * i / 20000;
      image.push_back({c.ax * std::cos(t), c.ay * std::sin(t)});
    }
    double worst = 0;
    const std::vector<Point2>& p = paths[0].points;
    for (size_t i = 1; i < p.size(); ++i) {
      worst = std::max(worst, DistanceToCurve({(p[i].x + p[i - 1].x) / 2,
                                               (p[i].y + p[i - 1].y) / 2}, image));
    }
    EXPECT_LE(worst, kTolerance + 2e-5) << c.name;
    // The error falls with the square of the chord's length, so chords half as long as allowed
    // would give about a quarter of the tolerance. This limit catches flattening that makes
    // needless points.
    EXPECT_GT(worst, kTolerance / 4) << c.name << ": no coarser than it needs to be";
  }
}

// Size and place on import: a scale about the drawing's origin, a fit within a box, an offset in
// job units.
TEST(DxfVectorImageTest, ScaleFitAndPosition) {
  // A 4 by 2 rectangle placed away from the origin, so that scaling about the origin shows up as
  // movement too. Fitting it in 8 by 100 takes the smaller of 8/4 and 100/2, which is 2, and its
  // low corner moves from (1, 1) to (2, 2).
  Bytes square = Dxf({{0, "LWPOLYLINE"}, {8, "0"}, {90, "4"}, {70, "1"}, {10, "1"}, {20, "1"},
                      {10, "5"}, {20, "1"}, {10, "5"}, {20, "3"}, {10, "1"}, {20, "3"}});
  struct Case {
    const char* name;
    double scale;
    std::optional<std::array<double, 2>> fit;
    std::array<double, 2> position;
    Point2 low, high;  // the marked extents
  } cases[] = {
      {"as drawn", 1, std::nullopt, {0, 0}, {1, 1}, {5, 3}},
      {"scaled", 2.5, std::nullopt, {0, 0}, {2.5, 2.5}, {12.5, 7.5}},
      {"fitted by its width", 1, std::array<double, 2>{8, 100}, {0, 0}, {2, 2}, {10, 6}},
      {"fitted by its height", 1, std::array<double, 2>{100, 1}, {0, 0}, {0.5, 0.5}, {2.5, 1.5}},
      {"moved", 1, std::nullopt, {10, -20}, {11, -19}, {15, -17}},
  };
  for (const Case& c : cases) {
    VectorImageOptions options;
    options.scale = c.scale;
    options.fit = c.fit;
    options.position = c.position;
    std::vector<Path> paths = Convert(square, options);
    ASSERT_EQ(paths.size(), 1u) << c.name;
    // Starts with the extents inside out, so the first point sets both corners.
    Point2 low{INFINITY, INFINITY}, high{-INFINITY, -INFINITY};
    for (Point2 p : paths[0].points) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    ExpectNear(low, c.low);
    ExpectNear(high, c.high);
  }
}

// Drawings that once crashed, hung or filled memory: each is refused with a reason, or imports
// at once.
TEST(DxfVectorImageTest, HostileDrawingsAreRefusedOrImportQuickly) {
  Pairs point = {{0, "POINT"}, {8, "0"}, {10, "0"}, {20, "0"}};
  // Places cols by rows copies of a block, one unit apart both ways.
  auto array_of = [](const char* block, const char* cols, const char* rows) {
    return Pairs{{0, "INSERT"}, {8, "0"}, {2, block}, {10, "0"}, {20, "0"},
                 {70, cols}, {71, rows}, {44, "1"}, {45, "1"}};
  };
  auto block = [](const char* name, Pairs entities) {
    Pairs b = {{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}};
    b.insert(b.end(), entities.begin(), entities.end());
    b.push_back({0, "ENDBLK"});
    return b;
  };
  Pairs nested = block("DOT", point);
  // One MEGA holds a million DOTs, so the million MEGAs asked for below would come to 10^12 points
  // from a tiny file. The copies have to be counted while the inserts expand, not afterwards.
  Pairs mega = block("MEGA", array_of("DOT", "1000", "1000"));
  nested.insert(nested.end(), mega.begin(), mega.end());
  // SELF triples at every level, so expanding it level by level would pass a million copies at
  // level 13. The expected message is the one about depth, so the nesting limit must be reached
  // before the copy limit.
  struct Case {
    const char* name;
    Bytes dxf;
    std::string error;  // "" when it imports
  } cases[] = {
      {"an arc starting at 1e30 degrees",
       Dxf({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "1e30"}, {51, "90"}}),
       ""},
      {"an ellipse ending at -1e300",
       Dxf({{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {40, "0.5"},
            {41, "1e30"}, {42, "-1e300"}}),
       ""},
      {"a 1000 x 1000 array of a 1000 x 1000 array", Dxf(array_of("MEGA", "1000", "1000"), nested),
       "the inserts make more than 1000000 copies of blocks"},
      {"a block that inserts itself 3 times",
       Dxf(array_of("SELF", "3", "1"), block("SELF", Pairs{{0, "POINT"}, {8, "0"}, {10, "1"},
                                                           {20, "1"}, {0, "INSERT"}, {8, "0"},
                                                           {2, "SELF"}, {10, "0"}, {20, "0"},
                                                           {70, "3"}, {71, "1"}, {44, "1"}})),
       "inserts nest deeper than 16 blocks"},
      {"a block that inserts itself once",
       Dxf(array_of("LOOP", "1", "1"),
           block("LOOP", Pairs{{0, "INSERT"}, {8, "0"}, {2, "LOOP"}, {10, "0"}, {20, "0"}})),
       "inserts nest deeper than 16 blocks (does a block insert itself?)"},
      {"a 300 x 300 array of a point", Dxf(array_of("DOT", "300", "300"), block("DOT", point)),
       ""},
      {"a million points of circles",
       Dxf(array_of("RING", "100", "100"),
           block("RING", Pairs{{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1000"}})),
       "the drawing makes more than 4000000 points"},
  };
  // The 300 x 300 array stays within the limits with 90000 copies of one point. The rings make
  // just 10000 copies, but at radius 1000 and tolerance 0.003 each needs at least 1283 chords,
  // over 12 million points in all. At 1e30 a double cannot register a change of 360, so angles
  // brought into range by adding or taking away whole turns would loop forever.
  for (const Case& c : cases) {
    Drawing drawing;
    std::string error;
    bool read = ReadDrawing(c.dxf, {}, &drawing, &error);
    EXPECT_EQ(read, c.error.empty()) << c.name << ": " << error;
    // Compares just the start of the message, so a case can leave out its ending, as the SELF case
    // does with the hint that the LOOP case spells out.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name;
  }

  // Coordinates past what a section can hold are refused, not written as infinities.
  Drawing drawing;
  std::string error;
  // Reading accepts such coordinates; the range is checked when the section is built. With the
  // default scale and units the refusal shows the same numbers as the file.
  ASSERT_TRUE(ReadDrawing(Dxf({{0, "LINE"}, {8, "0"}, {10, "-1e300"}, {20, "1e300"},
                               {11, "1e308"}, {21, "-1e308"}}),
                          {}, &drawing, &error));
  Bytes section;
  EXPECT_FALSE(BuildVectorImage(drawing, {}, &section, &error));
  EXPECT_EQ(error, "a point lies at (-1e+300, 1e+300) job units, past the largest, 1e6 (are the "
                   "drawing's units or scale right?)");
}

TEST(DxfVectorImageTest, DamagedFilesAreRefused) {
  Bytes whole = Dxf({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}});
  std::string text(whole.begin(), whole.end());
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {text.substr(0, text.size() / 2), "the file ends"},
      {text.substr(0, text.rfind("0\nEOF")), "the file ends before its EOF group (truncated?)"},
      {"0\nSECTION\nxx\nHEADER\n", "line 3: \"xx\" is not a group code"},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    std::string error;
    EXPECT_FALSE(ReadDrawing(Bytes(c.text.begin(), c.text.end()), {}, &drawing, &error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  }
}

}  // namespace
}  // namespace vantrel
