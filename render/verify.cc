#include "render/verify.h"

#include <cairo.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Pixels across the spot: enough to resolve a gap between lines as wide as the spot.
constexpr double kPixelsPerSpot = 2.5;
// The largest picture read, in pixels, and its longest side (cairo's limit is 32767); a larger
// part is drawn coarser.
constexpr double kMaxPixels = 48e6;
constexpr double kMaxSide = 32000;
// White around the part, for the quiet zones a reader needs.
constexpr double kQuietMm = 3;
// Unreadable areas: the marked cells of this size joined across gaps of up to kJoinCells, kept
// when at least kDenseFill of their bounding box is marked (a barcode, not a frame or a line)
// and they measure at least kMinAreaMm both ways.
constexpr double kCellMm = 0.5;
constexpr int kJoinCells = 2;
constexpr double kDenseFill = 0.35;
constexpr double kMinAreaMm = 2;

Box Grow(const Box& b, double by) {
  return {b.min_x - by, b.min_y - by, b.max_x + by, b.max_y + by};
}

// The picture as a reader sees it: dark marks (0) on white (255), in place of cairo's alpha. A
// pixel at least half covered is marked: the seams where two strokes meet, each covering part
// of a pixel, and gaps far below the spot are not gaps to a reader, and would be to zxing-cpp's
// local thresholds.
void ToLuminance(RasterCanvas* canvas) {
  cairo_surface_t* s = canvas->surface();
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < canvas->height(); ++y) {
    uint8_t* row = data + size_t(y) * size_t(stride);
    for (int x = 0; x < canvas->width(); ++x) row[x] = row[x] >= 128 ? 0 : 255;
  }
}

// A rectangle of the picture, in pixels.
struct PixelBox {
  int x0, y0, x1, y1;  // x1, y1 past the last
};

// The symbol in one area of the picture, grown by the quiet zone; found is false when none
// reads there.
bool DecodeArea(const RasterCanvas& canvas, PixelBox area, ReadSymbol* symbol) {
  cairo_surface_t* s = canvas.surface();
  int stride = cairo_image_surface_get_stride(s);
  int quiet = int(std::ceil(kQuietMm * canvas.scale()));
  area = {std::max(0, area.x0 - quiet), std::max(0, area.y0 - quiet),
          std::min(canvas.width(), area.x1 + quiet), std::min(canvas.height(), area.y1 + quiet)};
  const uint8_t* data = cairo_image_surface_get_data(s) + size_t(area.y0) * size_t(stride) +
                        size_t(area.x0);
  ZXing::ImageView view(data, area.x1 - area.x0, area.y1 - area.y0, ZXing::ImageFormat::Lum,
                        stride);
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  // One symbol an area: zxing-cpp 1.4 asserts when it compares the results of a search for
  // several linear symbols.
  ZXing::Result r = ZXing::ReadBarcode(view, hints);
  if (!r.isValid()) return false;
  *symbol = ReadSymbol{ZXing::ToString(r.format()), r.text(), {}};
  bool first = true;
  for (const ZXing::PointI& corner : r.position()) {
    Point p = canvas.ToMillimetres(area.x0 + corner.x, area.y0 + corner.y);
    Box& b = symbol->box;
    b = first ? Box{p.x, p.y, p.x, p.y}
              : Box{std::min(b.min_x, p.x), std::min(b.min_y, p.y), std::max(b.max_x, p.x),
                    std::max(b.max_y, p.y)};
    first = false;
  }
  return true;
}

// The dense marked areas: the cells with a mark joined across small gaps, those that fill
// enough of their bounding box.
std::vector<PixelBox> DenseAreas(const RasterCanvas& canvas) {
  cairo_surface_t* s = canvas.surface();
  const uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int cell = std::max(1, int(std::lround(kCellMm * canvas.scale())));
  int gw = (canvas.width() + cell - 1) / cell, gh = (canvas.height() + cell - 1) / cell;
  std::vector<uint8_t> marked(size_t(gw) * size_t(gh), 0);
  for (int y = 0; y < canvas.height(); ++y) {
    const uint8_t* row = data + size_t(y) * size_t(stride);
    for (int x = 0; x < canvas.width(); ++x) {
      if (row[x] < 128) marked[size_t(y / cell) * size_t(gw) + size_t(x / cell)] = 1;
    }
  }
  std::vector<PixelBox> areas;
  std::vector<int> stack;
  int min_cells = int(std::ceil(kMinAreaMm / kCellMm));
  for (int start = 0; start < gw * gh; ++start) {
    if (marked[size_t(start)] != 1) continue;
    int x0 = gw, y0 = gh, x1 = -1, y1 = -1;
    size_t count = 0;
    marked[size_t(start)] = 2;
    stack.assign(1, start);
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      int cx = at % gw, cy = at / gw;
      ++count;
      x0 = std::min(x0, cx), y0 = std::min(y0, cy), x1 = std::max(x1, cx), y1 = std::max(y1, cy);
      for (int ny = std::max(0, cy - kJoinCells); ny <= std::min(gh - 1, cy + kJoinCells); ++ny) {
        for (int nx = std::max(0, cx - kJoinCells); nx <= std::min(gw - 1, cx + kJoinCells);
             ++nx) {
          uint8_t& m = marked[size_t(ny) * size_t(gw) + size_t(nx)];
          if (m == 1) {
            m = 2;
            stack.push_back(ny * gw + nx);
          }
        }
      }
    }
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (double(count) < kDenseFill * w * h || w < min_cells || h < min_cells) continue;
    areas.push_back({x0 * cell, y0 * cell, std::min(canvas.width(), (x1 + 1) * cell),
                     std::min(canvas.height(), (y1 + 1) * cell)});
  }
  return areas;
}

}  // namespace

DrawResult VerifyMarks(MoveSpool* spool, const VerifyOptions& o, Verification* out,
                       std::string* error) {
  *out = Verification{};
  if (spool->marked_extent().empty) return DrawResult::kDrawn;
  Box box = Grow(ToMillimetres(spool->marked_extent(), o.calibration), o.spot_mm);
  double scale = kPixelsPerSpot / o.spot_mm;
  double area = (box.width() + 2 * kQuietMm) * (box.height() + 2 * kQuietMm);
  if (area * scale * scale > kMaxPixels) scale = std::sqrt(kMaxPixels / area);
  scale = std::min({scale, kMaxSide / (box.width() + 2 * kQuietMm),
                    kMaxSide / (box.height() + 2 * kQuietMm)});
  RasterCanvas canvas(box, scale, kQuietMm * scale, false);
  if (!canvas.Ok(error)) return DrawResult::kFailed;
  DrawOptions draw{o.spot_mm, false, false, o.cancel};
  DrawResult result = DrawMoves(spool, o.calibration, draw, &canvas, error);
  if (result != DrawResult::kDrawn) return result;
  canvas.Flush();
  if (!canvas.Ok(error)) return DrawResult::kFailed;
  ToLuminance(&canvas);
  out->pixel_mm = 1 / scale;
  for (const PixelBox& area : DenseAreas(canvas)) {
    ReadSymbol symbol;
    Point a = canvas.ToMillimetres(area.x0, area.y1), b = canvas.ToMillimetres(area.x1, area.y0);
    Box marked{a.x, a.y, b.x, b.y};
    if (!DecodeArea(canvas, area, &symbol)) {
      out->unreadable.push_back(marked);
      continue;
    }
    // A linear symbol is found along a scan line: its size is that of the marked area.
    if (symbol.box.width() < marked.width() / 4 || symbol.box.height() < marked.height() / 4) {
      symbol.box = marked;
    }
    out->symbols.push_back(symbol);
  }
  return DrawResult::kDrawn;
}

int ReportVerification(const Verification& v, const std::vector<std::string>& expect,
                       std::FILE* out) {
  for (const ReadSymbol& s : v.symbols) {
    std::fprintf(out, "%s \"%s\" at %.2f,%.2f mm, %.2f x %.2f mm\n", s.symbology.c_str(),
                 s.text.c_str(), s.box.min_x, s.box.min_y, s.box.width(), s.box.height());
  }
  for (const Box& b : v.unreadable) {
    std::fprintf(out, "unreadable: nothing read in the marked area at %.2f,%.2f mm, %.2f x %.2f mm\n",
                 b.min_x, b.min_y, b.width(), b.height());
  }
  int status = 0;
  for (const std::string& text : expect) {
    bool read = std::any_of(v.symbols.begin(), v.symbols.end(),
                            [&](const ReadSymbol& s) { return s.text == text; });
    if (!read) {
      std::fprintf(out, "not read: \"%s\"\n", text.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace vantrel
