// The finder on small pictures drawn with cairo: a symbol at an angle is one candidate at that
// angle; even stripes, text-like strokes and noise are none.
#include "render/symbol_finder.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace vantrel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 600 x 600 picture of ink (0 paper, 255 marked), drawn by `draw` with the origin at its
// centre.
struct Picture {
  cairo_surface_t* surface;
  explicit Picture(const std::function<void(cairo_t*)>& draw) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 600, 600);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, 300, 300);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~Picture() { cairo_surface_destroy(surface); }
  GreyView view() const {
    return {cairo_image_surface_get_data(surface), 600, 600,
            cairo_image_surface_get_stride(surface)};
  }
};

// The modules of `m` as filled squares of `module` pixels, centred, turned by `degrees`.
void DrawModules(cairo_t* cr, const ZXing::BitMatrix& m, double module, double height,
                 double degrees) {
  cairo_rotate(cr, degrees * kPi / 180);
  bool linear = m.height() == 1;
  double w = m.width() * module, h = linear ? height : m.height() * module;
  for (int row = 0; row < m.height(); ++row) {
    for (int col = 0; col < m.width(); ++col) {
      if (m.get(col, row)) {
        cairo_rectangle(cr, col * module - w / 2, linear ? -h / 2 : row * module - h / 2, module,
                        linear ? h : module);
      }
    }
  }
  cairo_fill(cr);
}

double Turn(double a, double b, double period) {
  double d = std::fmod(std::fabs(a - b), period);
  return std::min(d, period - d);
}

TEST(SymbolFinderTest, ASymbolAtAnAngleIsOneCandidateAtThatAngle) {
  ZXing::BitMatrix code =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode("FIND", 0, 0);
  ZXing::BitMatrix matrix =
      ZXing::MultiFormatWriter(ZXing::BarcodeFormat::DataMatrix).setMargin(0).encode("FIND", 0, 0);
  for (double degrees : {0.0, 17.0, 45.0, 135.0}) {
    // In the picture y runs down: turning by +degrees turns clockwise as it is seen.
    Picture linear([&](cairo_t* cr) { DrawModules(cr, code, 5, 120, degrees); });
    std::vector<Candidate> found = FindSymbolCandidates(linear.view());
    ASSERT_EQ(found.size(), 1u) << degrees;
    EXPECT_EQ(found[0].shape, SymbolShape::kLinear);
    EXPECT_LT(Turn(found[0].frame.angle * 180 / kPi, degrees, 180), 1) << degrees;
    EXPECT_NEAR(found[0].module, 5, 1) << degrees;
    EXPECT_NEAR(found[0].frame.width, code.width() * 5, 3) << degrees;

    Picture square([&](cairo_t* cr) { DrawModules(cr, matrix, 12, 0, degrees); });
    found = FindSymbolCandidates(square.view());
    ASSERT_EQ(found.size(), 1u) << degrees;
    EXPECT_EQ(found[0].shape, SymbolShape::kMatrix);
    // The L's bottom arm runs along the frame's width: the symbol's own 0 degrees.
    EXPECT_LT(Turn(found[0].frame.angle * 180 / kPi, degrees, 360), 1) << degrees;
    EXPECT_NEAR(found[0].frame.width, matrix.width() * 12, 3) << degrees;
  }
}

TEST(SymbolFinderTest, StripesStrokesAndNoiseAreNoCandidates) {
  Picture grating([](cairo_t* cr) {
    for (int i = 0; i < 30; ++i) cairo_rectangle(cr, -150 + i * 10, -100, 3, 200);
    cairo_fill(cr);
  });
  EXPECT_TRUE(FindSymbolCandidates(grating.view()).empty());
  // A word's strokes: verticals of letters (I, l, 1) too far apart and of other heights, a
  // frame, a circle.
  Picture strokes([](cairo_t* cr) {
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < 8; ++i) {
      cairo_move_to(cr, -200 + i * 40, -20);
      cairo_line_to(cr, -200 + i * 40, i % 2 == 0 ? 20 : 5);
    }
    cairo_rectangle(cr, -250, -250, 500, 500);
    cairo_arc(cr, 100, 100, 60, 0, 2 * kPi);
    cairo_stroke(cr);
  });
  EXPECT_TRUE(FindSymbolCandidates(strokes.view()).empty());
  Picture noise([](cairo_t* cr) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(-300, 300);
    for (int i = 0; i < 3000; ++i) cairo_rectangle(cr, at(random), at(random), 3, 3);
    cairo_fill(cr);
  });
  EXPECT_TRUE(FindSymbolCandidates(noise.view()).empty());
}

}  // namespace
}  // namespace vantrel
