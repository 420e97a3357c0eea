#include "render/coverage_mask.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace vantrel {
namespace {

constexpr int kSize = 40;

struct Line {
  double ax, ay, bx, by;
};

// Round-capped strokes as cairo rasterises them, stroked as one path on an A8 surface; a line
// that begins where the one before ended continues its subpath, with a round join.
std::vector<int> CairoCoverage(const std::vector<Line>& lines, double radius) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 2 * radius);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (i == 0 || l.ax != lines[i - 1].bx || l.ay != lines[i - 1].by) cairo_move_to(cr, l.ax, l.ay);
    cairo_line_to(cr, l.bx, l.by);
  }
  cairo_stroke(cr);
  cairo_surface_flush(surface);
  std::vector<int> coverage;
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) coverage.push_back(data[y * stride + x]);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return coverage;
}

// The same strokes through the mask, painted black over white and read back as coverage.
std::vector<int> MaskCoverage(const std::vector<Line>& lines, double radius) {
  std::vector<uint32_t> picture(kSize * kSize, 0xFFFFFF);
  CoverageMask mask(kSize, kSize, 0, kSize);
  mask.SetRadius(radius);
  for (const Line& l : lines) mask.Segment(l.ax, l.ay, l.bx, l.by);
  mask.PaintOver(picture.data(), 0x000000);
  std::vector<int> coverage;
  for (uint32_t pixel : picture) coverage.push_back(255 - int(pixel & 0xFF));
  return coverage;
}

struct Difference {
  int worst = 0;                   // in one pixel, of 255
  double expected = 0, actual = 0;  // the ink in all, in pixels
};

Difference Compare(const std::vector<int>& expected, const std::vector<int>& actual) {
  Difference d;
  for (size_t i = 0; i < expected.size(); ++i) {
    d.worst = std::max(d.worst, std::abs(expected[i] - actual[i]));
    d.expected += expected[i] / 255.0;
    d.actual += actual[i] / 255.0;
  }
  return d;
}

// A pixel is taken as a disc, not a square: a pixel an edge crosses differs from cairo's by
// what the disc and the square hold on either side of the edge, up to a tenth of it; the ink
// as a whole stays within 2 per cent of cairo's, or a fifth of a pixel for the smallest shapes.
TEST(CoverageMaskTest, StrokesCoverWhatCairoCovers) {
  struct Case {
    const char* name;
    double ax, ay, bx, by, radius;
  } cases[] = {
      {"short hatch line", 10.3, 10.6, 10.7, 10.6, 0.5},
      {"spot", 20.5, 20.5, 20.5, 20.5, 0.5},
      {"spot on a pixel corner", 20, 20, 20, 20, 1},
      {"wide spot", 19.3, 18.8, 19.3, 18.8, 6},
      {"long diagonal", 3.2, 4.7, 35.9, 31.1, 0.5},
      {"steep line", 17.4, 2.5, 19.1, 37.5, 0.75},
      {"wide horizontal", 5.5, 20.25, 34.5, 20.25, 3},
      {"vertical on a pixel edge", 20, 5, 20, 35, 1.5},
      {"a little over two pixels", 8.1, 8.1, 10.2, 9.9, 0.5},
  };
  for (const Case& c : cases) {
    Difference d = Compare(CairoCoverage({{c.ax, c.ay, c.bx, c.by}}, c.radius),
                           MaskCoverage({{c.ax, c.ay, c.bx, c.by}}, c.radius));
    EXPECT_LE(d.worst, 24) << c.name;
    EXPECT_NEAR(d.actual, d.expected, std::max(0.02 * d.expected, 0.2)) << c.name;
  }
}

// Strokes that overlap are one shape, as cairo strokes a path: pieces of one line cover what
// the line covers, a corner and a crossing are not painted twice over.
TEST(CoverageMaskTest, OverlappingStrokesCoverTheirUnion) {
  std::vector<Line> pieces;
  for (int i = 0; i < 10; ++i) pieces.push_back({5 + i * 3.1, 7.3 + i * 2.2, 8.1 + i * 3.1, 9.5 + i * 2.2});
  std::vector<Line> arc;
  for (int i = 0; i < 24; ++i) {
    double a = i * 0.13, b = (i + 1) * 0.13;
    arc.push_back({20 + 14 * std::cos(a), 20 + 14 * std::sin(a), 20 + 14 * std::cos(b),
                   20 + 14 * std::sin(b)});
  }
  struct Case {
    const char* name;
    std::vector<Line> lines;
    double radius;
  } cases[] = {
      {"a line in pieces", pieces, 0.5},
      {"an arc of short strokes", arc, 0.75},
      {"a square corner", {{5.5, 30.5, 30.5, 30.5}, {30.5, 30.5, 30.5, 5.5}}, 1},
      {"a crossing", {{5, 5, 35, 35}, {5, 35, 35, 5}}, 0.5},
  };
  for (const Case& c : cases) {
    Difference d = Compare(CairoCoverage(c.lines, c.radius), MaskCoverage(c.lines, c.radius));
    EXPECT_LE(d.worst, 64) << c.name;
    EXPECT_NEAR(d.actual, d.expected, 0.03 * d.expected) << c.name;
  }
}

// Widths that take turns (more of them than the mask keeps tables for) cover what each width's
// strokes cover in a mask of their own.
TEST(CoverageMaskTest, WidthsThatTakeTurnsCoverAsEachAlone) {
  const double radii[] = {0.5, 1.5, 0.75, 2.5, 1, 0.5, 2.5, 1.5};
  std::vector<uint32_t> together(kSize * kSize, 0xFFFFFF), apart = together;
  CoverageMask mask(kSize, kSize, 0, kSize);
  for (size_t i = 0; i < std::size(radii); ++i) {
    const double y = 3 + 4.5 * i;
    mask.SetRadius(radii[i]);
    mask.Segment(4.3, y, 30.1, y + 0.7);
    mask.PaintOver(together.data(), 0);
    CoverageMask alone(kSize, kSize, 0, kSize);
    alone.SetRadius(radii[i]);
    alone.Segment(4.3, y, 30.1, y + 0.7);
    alone.PaintOver(apart.data(), 0);
  }
  EXPECT_EQ(together, apart);
}

// Coordinates that are not numbers, infinite or far beyond any picture cover nothing, and
// cut no pixel number out of range on the way.
TEST(CoverageMaskTest, StrokesFarOutOrNotNumbersCoverNothing) {
  const double inf = INFINITY, nan = NAN;
  const Line cases[] = {{nan, 5, 10, 10},      {5, nan, 10, 10},    {5, 5, inf, 10},
                        {5, 5, 10, -inf},      {-1e300, 5, 1e300, 5}, {5, -1e300, 5, 1e300},
                        {3e9, 3e9, -3e9, -3e9}, {1e9, 20, 1e9, 20}};
  for (const Line& line : cases) {
    EXPECT_EQ(Compare(std::vector<int>(kSize * kSize, 0), MaskCoverage({line}, 2)).actual, 0)
        << line.ax << " " << line.ay << " " << line.bx << " " << line.by;
  }
}

}  // namespace
}  // namespace vantrel
