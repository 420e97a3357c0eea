// Grades against profiles worked out by hand: symbols drawn module by module at 10 pixels a
// module in two known reflectances, so that every element is wider than the aperture and reaches
// its full reflectance.
#include "render/symbol_grade.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

constexpr int kModule = 10;      // pixels
constexpr int kQuiet = 12;       // modules of white around
constexpr uint8_t kLight = 230;  // 90.2 % reflectance
constexpr uint8_t kDark = 26;    // 10.2 %

double Percent(uint8_t v) { return v * 100.0 / 255; }

// The modules of a symbol, one bit each.
ZXing::BitMatrix Modules(ZXing::BarcodeFormat format, const std::string& text) {
  return ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0);
}

struct Drawn {
  GreyPicture picture;
  double x0, y0, x1, y1;  // the symbol in it
};

// A linear symbol's modules as bars 100 pixels high, `growth` pixels wider on each side.
Drawn DrawLinear(const ZXing::BitMatrix& m, uint8_t dark, int growth = 0) {
  int w = m.width() * kModule, h = 100, q = kQuiet * kModule;
  Drawn d{GreyPicture(w + 2 * q, h + 2 * q, kLight), double(q), double(q), double(q + w),
          double(q + h)};
  for (int x = 0; x < w + 2 * q; ++x) {
    int px = x - q;
    bool bar = false;
    for (int g = -growth; g <= growth && !bar; ++g) {
      int at = px + g;
      bar = at >= 0 && at < w && m.get(at / kModule, 0);
    }
    if (!bar) continue;
    for (int y = q; y < q + h; ++y) d.picture.at(x, y) = dark;
  }
  return d;
}

double Parameter(const SymbolGrade& g, const std::string& name, double* grade = nullptr) {
  for (const GradedParameter& p : g.parameters) {
    if (p.name != name) continue;
    if (grade != nullptr) *grade = p.grade;
    return p.value;
  }
  ADD_FAILURE() << "no " << name;
  return 0;
}

SymbolGrade GradeCode128(const Drawn& d) {
  return GradeLinear(d.picture.view(), {d.x0, d.y0, d.x1, d.y1, kModule, "Code128", "VT42"});
}

TEST(SymbolGradeTest, LinearSymbolOfTwoReflectances) {
  // Rmax 90.2, Rmin 10.2: symbol contrast 80 (A), Rmin under half of Rmax (A), every edge the
  // full 80 (A), modulation 1 (A), no defects, widths on whole modules: decodability 1 (A).
  ZXing::BitMatrix m = Modules(ZXing::BarcodeFormat::Code128, "VT42");
  SymbolGrade g = GradeCode128(DrawLinear(m, kDark));
  EXPECT_NEAR(Parameter(g, "symbol_contrast"), Percent(kLight) - Percent(kDark), 1e-9);
  EXPECT_NEAR(Parameter(g, "min_reflectance"), Percent(kDark), 1e-9);
  EXPECT_NEAR(Parameter(g, "min_edge_contrast"), Percent(kLight) - Percent(kDark), 1e-9);
  EXPECT_NEAR(Parameter(g, "modulation"), 1, 1e-9);
  EXPECT_NEAR(Parameter(g, "defects"), 0, 1e-9);
  EXPECT_NEAR(Parameter(g, "decodability"), 1, 0.02);
  EXPECT_EQ(Parameter(g, "decode"), 1);
  EXPECT_EQ(g.grade, 4);
  EXPECT_EQ(GradeLetter(g.grade), 'A');

  // Bars grown by 2 pixels each side (spaces as much narrower) move every edge but none of the
  // edge-to-similar-edge distances that Code 128 decodes by.
  SymbolGrade grown = GradeCode128(DrawLinear(m, kDark, 2));
  EXPECT_NEAR(Parameter(grown, "decodability"), 1, 0.02);
  EXPECT_EQ(grown.grade, 4);
}

TEST(SymbolGradeTest, LowContrastGradesC) {
  // Bars at 39.2 %: symbol contrast 51 is a C (40 to 55); Rmin 39.2 is under half of 90.2 (A);
  // the edge contrast 51 and modulation 1 are A: every line is a C.
  uint8_t grey = 100;
  SymbolGrade g = GradeCode128(DrawLinear(Modules(ZXing::BarcodeFormat::Code128, "VT42"), grey));
  double sc_grade = 0;
  EXPECT_NEAR(Parameter(g, "symbol_contrast", &sc_grade), Percent(kLight) - Percent(grey), 1e-9);
  EXPECT_EQ(sc_grade, 2);
  EXPECT_EQ(g.grade, 2);
  EXPECT_EQ(GradeLetter(g.grade), 'C');
}

TEST(SymbolGradeTest, ADefectInTheUpperHalfFailsHalfTheLines) {
  // A grey spot (60 %) inside the widest space of the upper half of the bars: ERN 30.2 against
  // the contrast of 80 is 0.38, above the 0.30 of D, so those 5 of the 10 scan lines are F and
  // the symbol averages 2.0 (C).
  ZXing::BitMatrix m = Modules(ZXing::BarcodeFormat::Code128, "VT42");
  Drawn d = DrawLinear(m, kDark);
  int widest = 0, at = 0;
  for (int x = 0; x < m.width();) {
    int run = 0;
    while (x + run < m.width() && !m.get(x + run, 0)) ++run;
    if (run > widest) widest = run, at = x;
    x += std::max(run, 1);
  }
  ASSERT_GE(widest, 3);
  int mid = int(d.x0) + at * kModule + widest * kModule / 2;
  for (int y = int(d.y0); y < int(d.y0 + 50); ++y) {
    for (int x = mid - 6; x < mid + 6; ++x) d.picture.at(x, y) = 153;
  }
  SymbolGrade g = GradeCode128(d);
  double defects_grade = 0;
  // (The fifth line's aperture reaches one row past the spot: a hair less deep there.)
  EXPECT_NEAR(Parameter(g, "defects", &defects_grade), (Percent(kLight) - 60) / 80 / 2, 2e-3);
  EXPECT_EQ(defects_grade, 2);  // half the lines A, half F
  EXPECT_EQ(g.grade, 2);
}

// A DataMatrix at `mx` by 10 pixels a module, `flip` modules of its L's upright arm left out.
Drawn DrawMatrix(const ZXing::BitMatrix& m, int mx, int flip) {
  int q = 3 * kModule, w = m.width() * mx, h = m.height() * kModule;
  Drawn d{GreyPicture(w + 2 * q, h + 2 * q, kLight), double(q), double(q), double(q + w),
          double(q + h)};
  for (int row = 0; row < m.height(); ++row) {
    for (int col = 0; col < m.width(); ++col) {
      bool on = m.get(col, row) != (col == 0 && row >= 3 && row < 3 + flip);
      if (!on) continue;
      for (int y = 0; y < kModule; ++y) {
        for (int x = 0; x < mx; ++x) d.picture.at(q + col * mx + x, q + row * kModule + y) = kDark;
      }
    }
  }
  return d;
}

TEST(SymbolGradeTest, DataMatrixParameters) {
  ZXing::BitMatrix m = Modules(ZXing::BarcodeFormat::DataMatrix, "LOT 4711");
  const struct {
    const char* name;
    int mx, flip;
    double axial;  // |X - Y| / mean
    int damage;
    double grade;
  } cases[] = {
      {"even grid", 10, 0, 0, 0, 4},
      // Modules 11 wide and 10 high: 1 / 10.5 = 0.095, a C (0.08 to 0.10).
      {"stretched", 11, 0, 1 / 10.5, 0, 2},
      // Two modules of the L missing: fixed pattern damage C.
      {"finder damaged", 10, 2, 0, 2, 2},
  };
  for (const auto& c : cases) {
    Drawn d = DrawMatrix(m, c.mx, c.flip);
    SymbolGrade g = GradeMatrix(d.picture.view(), {d.x0, d.y0, d.x1, d.y1, kModule, true});
    EXPECT_NEAR(Parameter(g, "symbol_contrast"), Percent(kLight) - Percent(kDark), 1e-9) << c.name;
    EXPECT_NEAR(Parameter(g, "modulation"), 1, 1e-9) << c.name;
    EXPECT_NEAR(Parameter(g, "axial_nonuniformity"), c.axial, 0.01) << c.name;
    EXPECT_LT(Parameter(g, "grid_nonuniformity"), 0.1) << c.name;
    EXPECT_EQ(Parameter(g, "fixed_pattern_damage"), c.damage) << c.name;
    EXPECT_EQ(g.grade, c.grade) << c.name;
  }
  Drawn d = DrawMatrix(m, kModule, 0);
  EXPECT_EQ(GradeMatrix(d.picture.view(), {d.x0, d.y0, d.x1, d.y1, kModule, false}).grade, 0);
}

}  // namespace
}  // namespace vantrel
