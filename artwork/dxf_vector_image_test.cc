// DXF drawings to vector image sections: each entity kind gives the geometry it stands for
// (within the chord tolerance), inserts carry their transforms, and damaged files are refused.
#include "artwork/dxf_vector_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "formats/coding.h"
#include "formats/package_format.h"

namespace vantrel {
namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

std::string Groups(const Pairs& pairs) {
  std::string text;
  for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

// A drawing in millimetres with the given entities (and blocks).
Bytes Dxf(const Pairs& entities, const Pairs& blocks = {}, int insunits = 4) {
  std::string text = Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"},
                             {70, std::to_string(insunits)}, {0, "ENDSEC"}});
  text += Groups({{0, "SECTION"}, {2, "BLOCKS"}}) + Groups(blocks) + Groups({{0, "ENDSEC"}});
  text += Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + Groups(entities) +
          Groups({{0, "ENDSEC"}, {0, "EOF"}});
  return Bytes(text.begin(), text.end());
}

struct Path {
  std::vector<Point2> points;
  bool dot = false;
};

// The section's jumps and marks as paths, in job units.
std::vector<Path> Decode(const Bytes& section) {
  std::vector<Path> paths;
  for (size_t at = 0; at + 4 <= section.size();) {
    uint32_t code = DecodeFixed32(&section[at]);
    if (code == kVectorJump || code == kVectorMark) {
      Point2 p{DecodeFloat32(&section[at + 4]), DecodeFloat32(&section[at + 8])};
      if (code == kVectorJump) paths.emplace_back();
      paths.back().points.push_back(p);
      at += kVectorMoveSize;
    } else {
      EXPECT_EQ(code, kVectorDwell);
      paths.back().dot = true;
      at += kVectorWordSize;
    }
  }
  return paths;
}

std::vector<Path> Convert(const Bytes& dxf, VectorImageOptions options = {}) {
  Drawing drawing;
  std::string error;
  EXPECT_TRUE(ReadDrawing(dxf, options, &drawing, &error)) << error;
  Bytes section;
  EXPECT_TRUE(BuildVectorImage(drawing, options, &section, &error)) << error;
  return Decode(section);
}

void ExpectNear(Point2 p, Point2 q, double tolerance = 1e-4) {
  EXPECT_NEAR(p.x, q.x, tolerance);
  EXPECT_NEAR(p.y, q.y, tolerance);
}

// Every point on the circle, every chord's middle within the tolerance of it.
void ExpectOnCircle(const Path& path, Point2 centre, double radius, double tolerance) {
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

  VectorImageOptions coarse;
  coarse.tolerance_mm = 0.01;
  paths = Convert(Dxf({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "10"}, {50, "0"},
                       {51, "90"}}), coarse);
  ASSERT_EQ(paths.size(), 1u);
  ExpectOnCircle(paths[0], {0, 0}, 10, 0.01);
  // The arc's ends, in the order the nearest-first walk from the origin meets them.
  ExpectNear(paths[0].points.front(), {10, 0});
  ExpectNear(paths[0].points.back(), {0, 10});

  paths = Convert(Dxf({{0, "CIRCLE"}, {8, "0"}, {10, "3"}, {20, "4"}, {40, "2"}}));
  ASSERT_EQ(paths.size(), 1u);
  ExpectOnCircle(paths[0], {3, 4}, 2, 0.003);
  ExpectNear(paths[0].points.front(), paths[0].points.back());
}

TEST(DxfVectorImageTest, BulgesTurnBothWays) {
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
  ASSERT_EQ(paths[0].points.size(), 4u);
  ExpectNear(paths[0].points.back(), paths[0].points.front());

  // A half ellipse: major axis 4 along x, ratio 0.5, parameters 0 to pi.
  paths = Convert(Dxf({{0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "4"}, {21, "0"},
                       {40, "0.5"}, {41, "0"}, {42, "3.14159265358979"}}));
  ASSERT_EQ(paths.size(), 1u);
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
  for (Point2 p : paths[0].points) EXPECT_NEAR(p.y, 2 * p.x - p.x * p.x, 0.003);

  paths = Convert(Dxf({{0, "POINT"}, {8, "0"}, {10, "7"}, {20, "8"}}));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(paths[0].dot);
  ExpectNear(paths[0].points[0], {7, 8});
}

TEST(DxfVectorImageTest, InsertsCarryScaleRotationArraysAndNesting) {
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
  only_cut.layers = {"CUT"};
  EXPECT_EQ(Convert(Dxf(two_layers), only_cut).size(), 1u);

  // The nearest path next, reversed when its end is nearer.
  paths = Convert(Dxf({{0, "LINE"}, {8, "0"}, {10, "10"}, {20, "0"}, {11, "20"}, {21, "0"},
                       {0, "LINE"}, {8, "0"}, {10, "9"}, {20, "0"}, {11, "1"}, {21, "0"}}));
  ASSERT_EQ(paths.size(), 2u);
  ExpectNear(paths[0].points[0], {1, 0});
  ExpectNear(paths[1].points[0], {10, 0});

  Drawing drawing;
  std::string error;
  ASSERT_TRUE(ReadDrawing(Dxf({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"},
                               {1, "hi"}, {0, "HATCH"}, {8, "0"}, {0, "TEXT"}, {8, "0"}}),
                          {}, &drawing, &error));
  EXPECT_EQ(drawing.left_out,
            (std::vector<std::pair<std::string, int>>{{"HATCH", 1}, {"TEXT", 2}}));
  Bytes section;
  EXPECT_FALSE(BuildVectorImage(drawing, {}, &section, &error));
  EXPECT_EQ(error, "the drawing holds nothing to mark");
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
