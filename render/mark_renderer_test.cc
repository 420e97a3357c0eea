/*
 * Draws one fixed set of strokes twice, on a whole canvas and through bands sharing another
 * canvas's surface, then compares the two byte by byte, in colour and in grey, since the two modes
 * take different drawing paths.
 */
#include "render/mark_renderer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vantrel {
namespace {

// The same strokes on a canvas and on its rows band by band: marks crossing band edges, dots,
// raster shades, dashed jumps, strokes wider than a band's margin, and paths of many segments.
void DrawSample(Canvas* canvas) {
  for (int i = 0; i < 300; ++i) {
    double t = i * 0.37;
    Point line[] = {{std::cos(t) * 20, std::sin(t) * 15}, {std::sin(t * 3) * 18, i * 0.1 - 15}};
    // Seven widths in turn, so each mark differs from the last and Select flushes between them.
    canvas->Stroke(Ink::kMark, line, 2, 0.03 + (i % 7) * 0.2);
  }
  std::vector<Point> wave;
  for (int i = 0; i <= 2000; ++i) wave.push_back({i * 0.02 - 20, std::sin(i * 0.05) * 12});
  // 2001 points in one call pass kSegmentsPerStroke, so the run ends right after it.
  canvas->Stroke(Ink::kMark, wave.data(), wave.size(), 0.05);
  for (int i = 0; i < 200; ++i) canvas->Spot(Ink::kDot, {i * 0.2 - 20, i * 0.15 - 15}, 0.4);
  for (int i = 0; i < 100; ++i) {
    canvas->Shade(uint8_t(i * 2));
    Point row[] = {{-20, i * 0.3 - 15}, {20, i * 0.3 - 15}};
    canvas->Stroke(Ink::kRaster, row, 2, 0.1);
  }
  Point jump[] = {{-20, -15}, {20, 15}};
  canvas->Stroke(Ink::kJump, jump, 2, 0);
  Point point[] = {{3, 3}};
  // A single point takes the count == 1 branch: a zero-length segment whose round ends make a
  // disc.
  canvas->Stroke(Ink::kMark, point, 1, 2.5);
}

std::vector<uint8_t> Pixels(const RasterCanvas& canvas) {
  cairo_surface_t* s = canvas.surface();
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  return {data, data + size_t(cairo_image_surface_get_stride(s)) * size_t(canvas.height())};
}

TEST(RasterCanvasTest, BandsDrawTheSamePixelsAsTheWholeCanvas) {
  const Box box{-21, -16, 21, 16};
  for (bool colour : {true, false}) {
    RasterCanvas whole(box, 20, 10, colour);
    DrawSample(&whole);
    whole.Flush();

    RasterCanvas banded(box, 20, 10, colour);
    // The step adds the old rows before growing it: at 660 rows, bands start at 0, 37, 103, 198,
    // 322, 475 and 657, the last cut to 3 rows.
    for (int first = 0, rows = 37; first < banded.height(); first += rows, rows += 29) {
      RasterCanvas band(banded, first, std::min(rows, banded.height() - first));
      DrawSample(&band);
      // The destructor does not draw what is pending, so each band must flush before it goes.
      band.Flush();
    }
    banded.BandsDrawn();
    std::vector<uint8_t> expected = Pixels(whole), actual = Pixels(banded);
    ASSERT_EQ(actual.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < actual.size(); ++i) differing += actual[i] != expected[i];
    EXPECT_EQ(differing, 0u) << (colour ? "colour" : "grey");
  }
}

}  // namespace
}  // namespace vantrel
