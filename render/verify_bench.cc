// verify's time against zxing-cpp decoding the same picture alone, in the same process: a part
// with a Code 128 (0.3 mm modules, turned 30 degrees) and a DataMatrix (0.5 mm modules), hatched
// 0.03 mm apart as the 0.03 mm spot marks them. verify draws the picture, finds the symbols,
// straightens, decodes and grades each; the baseline hands the drawn picture to zxing-cpp's
// ReadBarcodes as it is. Prints both times (the best of several runs) and their ratio.
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "driver/virtual_scan_head.h"
#include "render/verify.h"

namespace vantrel {
namespace {

constexpr double kBitsPerMm = 500;
constexpr double kSpotMm = 0.03;

void Mark(MoveSpool* spool, double x0, double y0, double x1, double y1) {
  auto bits = [](double mm) { return int16_t(std::lround(mm * kBitsPerMm)); };
  spool->Add({krxsim::MoveKind::kMark, bits(x0), bits(y0), bits(x1), bits(y1)});
}

// Each set module of `m` as hatch lines `kSpotMm` apart, `module` mm square (a linear symbol's
// one row stretched to `height`), placed at (x, y) and turned by `degrees`.
void Hatch(MoveSpool* spool, const ZXing::BitMatrix& m, double module, double height, double x,
           double y, double degrees) {
  double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  auto line = [&](double u0, double v0, double u1, double v1) {
    Mark(spool, x + c * u0 - s * v0, y + s * u0 + c * v0, x + c * u1 - s * v1, y + s * u1 + c * v1);
  };
  bool linear = m.height() == 1;
  for (int row = 0; row < m.height(); ++row) {
    for (int col = 0; col < m.width(); ++col) {
      if (!m.get(col, row)) continue;
      double u = col * module, v = linear ? 0 : (m.height() - 1 - row) * module;
      double h = linear ? height : module;
      for (double d = kSpotMm / 2; d < module; d += kSpotMm) line(u + d, v, u + d, v + h);
    }
  }
}

double BestSeconds(const std::function<void()>& work, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

int Run() {
  MoveSpool spool;
  std::string error;
  if (!spool.Open(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  ZXing::BitMatrix code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                              .setMargin(0)
                              .encode("VT-2026-0042", 0, 0);
  ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::DataMatrix)
                                .setMargin(0)
                                .encode("LOT 4711 / 2026-12-22", 0, 0);
  Hatch(&spool, code, 0.3, 12, -40, -20, 30);
  Hatch(&spool, matrix, 0.5, 0, 10, -10, 0);

  VerifyOptions options;
  options.calibration = {kBitsPerMm, kBitsPerMm};
  options.spot_mm = kSpotMm;
  Verification v;
  double verify = BestSeconds([&] { VerifyMarks(&spool, options, &v, &error); }, 5);
  if (v.symbols.size() != 2) {
    std::fprintf(stderr, "verify read %zu symbols, not 2\n", v.symbols.size());
    return 1;
  }

  DrawResult drawn;
  std::unique_ptr<RasterCanvas> canvas;
  double draw = BestSeconds([&] { canvas = DrawForReading(&spool, options, &drawn, &error); }, 5);
  // zxing-cpp reads dark on light: the drawn coverage turned into luminance, once.
  cairo_surface_t* s = canvas->surface();
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < canvas->height(); ++y) {
    for (int x = 0; x < canvas->width(); ++x) {
      uint8_t& p = data[size_t(y) * size_t(stride) + size_t(x)];
      p = p >= 128 ? 0 : 255;
    }
  }
  ZXing::ImageView view(data, canvas->width(), canvas->height(), ZXing::ImageFormat::Lum, stride);
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  size_t found = 0;
  double zxing = BestSeconds([&] { found = ZXing::ReadBarcodes(view, hints).size(); }, 5);

  std::printf("picture %d x %d pixels, %zu symbols read by verify, %zu by zxing-cpp alone\n",
              canvas->width(), canvas->height(), v.symbols.size(), found);
  std::printf("  verify (draw, find, decode, grade)  %8.3f s\n", verify);
  std::printf("  of which drawing the picture        %8.3f s\n", draw);
  std::printf("  zxing-cpp on the drawn picture      %8.3f s\n", zxing);
  std::printf("  verify / zxing-cpp: x%.2f; without the drawing: x%.2f\n", verify / zxing,
              (verify - draw) / zxing);
  return 0;
}

}  // namespace
}  // namespace vantrel

int main() { return vantrel::Run(); }
