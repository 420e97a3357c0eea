/*
 * Draws fill coordinates into a gray image in two passes over the same array. RenderFill first
 * collects the bounds of all points, widened by half a mark, and sizes the image from them; then a
 * Canvas built on those bounds maps each segment or dot to pixels and paints it. The image has to
 * be allocated before painting starts, since Canvas writes into it through a pointer.
 */
#include "barcodes/testing/fill_raster.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace barcodes::testing {
namespace {

// At one byte per pixel, this caps a picture at about 268 million bytes.
constexpr int kMaxSide = 16384;

// The inverted infinities make the first Add set all four sides.
struct Bounds {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  void Add(double x, double y, double pad) {
    min_x = std::min(min_x, x - pad);
    max_x = std::max(max_x, x + pad);
    min_y = std::min(min_y, y - pad);
    max_y = std::max(max_y, y + pad);
  }
};

// Maps fill coordinates (y upwards) to pixel coordinates (y downwards).
class Canvas {
 public:
  Canvas(const Bounds& bounds, const RasterOptions& options, GrayImage* image)
      : bounds_(bounds), options_(options), image_(image) {}

  // With 100 pixels per unit, a margin of 40 and min_x = -0.005, x = 0 maps to 40.5. Results stay
  // fractional and are later compared with pixel centres.
  double PixelX(double x) const { return (x - bounds_.min_x) * options_.pixels_per_unit + options_.margin_pixels; }
  double PixelY(double y) const { return (bounds_.max_y - y) * options_.pixels_per_unit + options_.margin_pixels; }

  void Paint(int x, int y) {
    // The search boxes below are rounded outwards and can reach past the picture, so stray pixels
    // are dropped here.
    if (x < 0 || y < 0 || x >= image_->width || y >= image_->height) return;
    image_->pixels[static_cast<size_t>(y) * image_->width + x] = options_.marks_are_light ? 255 : 0;
  }

  // Pixels whose centres lie within half the stroke of the segment and between its ends.
  void Segment(double x1, double y1, double x2, double y2) {
    double ax = PixelX(x1), ay = PixelY(y1), bx = PixelX(x2), by = PixelY(y2);
    double half = options_.stroke_width * options_.pixels_per_unit / 2;
    double dx = bx - ax, dy = by - ay;
    double length2 = dx * dx + dy * dy;
    // A segment without length has no direction, and the divisions below would be by zero; it
    // leaves no mark.
    if (length2 == 0) return;
    // The box is widened by half the stroke on all sides so that it covers segments of any slope;
    // the test inside the loop picks the pixels.
    int x_begin = static_cast<int>(std::floor(std::min(ax, bx) - half));
    int x_end = static_cast<int>(std::ceil(std::max(ax, bx) + half));
    int y_begin = static_cast<int>(std::floor(std::min(ay, by) - half));
    int y_end = static_cast<int>(std::ceil(std::max(ay, by) + half));
    double length = std::sqrt(length2);
    for (int py = y_begin; py <= y_end; ++py) {
      for (int px = x_begin; px <= x_end; ++px) {
        double cx = px + 0.5 - ax, cy = py + 0.5 - ay;
        // The projection runs from 0 at the first end to 1 at the second, which cuts the ends
        // square. The cross product over the length is the distance from the line in pixels.
        double along = (cx * dx + cy * dy) / length2;
        double across = std::abs(cx * dy - cy * dx) / length;
        if (along >= 0 && along <= 1 && across <= half) Paint(px, py);
      }
    }
  }

  void Dot(double x, double y) {
    double cx = PixelX(x), cy = PixelY(y);
    // The same limit on each axis gives a square: a dot_size of 0.01 at 100 pixels per unit is one
    // pixel wide.
    double half = options_.dot_size * options_.pixels_per_unit / 2;
    for (int py = static_cast<int>(std::floor(cy - half)); py <= static_cast<int>(std::ceil(cy + half)); ++py) {
      for (int px = static_cast<int>(std::floor(cx - half)); px <= static_cast<int>(std::ceil(cx + half)); ++px) {
        if (std::abs(px + 0.5 - cx) <= half && std::abs(py + 0.5 - cy) <= half) Paint(px, py);
      }
    }
  }

 private:
  Bounds bounds_;
  RasterOptions options_;
  GrayImage* image_;
};

}  // namespace

GrayImage RenderFill(const FillBufferInfo& fill, const RasterOptions& options) {
  GrayImage image;
  const bool dots = fill.FillingShapeType == kFillDots;
  const int stride = dots ? 2 : 4;
  if (fill.FilledArray == nullptr || fill.BufferLength < stride) return image;
  // Drops an incomplete last mark: 10 doubles of segment data are read as 8.
  const int count = fill.BufferLength / stride * stride;
  const double* v = fill.FilledArray;

  Bounds bounds;
  const double pad = (dots ? options.dot_size : options.stroke_width) / 2;
  for (int i = 0; i < count; i += 2) bounds.Add(v[i], v[i + 1], pad);
  double width = (bounds.max_x - bounds.min_x) * options.pixels_per_unit + 2 * options.margin_pixels;
  double height = (bounds.max_y - bounds.min_y) * options.pixels_per_unit + 2 * options.margin_pixels;
  // Written as a negated conjunction so that NaN sizes fail too; the conversions to int below rely
  // on this check.
  if (!(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide)) return image;

  image.width = static_cast<int>(std::ceil(width));
  image.height = static_cast<int>(std::ceil(height));
  image.pixels.assign(static_cast<size_t>(image.width) * image.height,
                      options.marks_are_light ? 0 : 255);
  Canvas canvas(bounds, options, &image);
  for (int i = 0; i < count; i += stride) {
    if (dots) {
      canvas.Dot(v[i], v[i + 1]);
    } else {
      canvas.Segment(v[i], v[i + 1], v[i + 2], v[i + 3]);
    }
  }
  if (options.marks_are_light) {
    // The margin stays light so that the symbol keeps its surroundings.
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // The dark ground was laid over the margin as well, so it is lightened last, over anything
        // a mark left there.
        bool inside = x >= options.margin_pixels && x < image.width - options.margin_pixels &&
                      y >= options.margin_pixels && y < image.height - options.margin_pixels;
        if (!inside) image.pixels[static_cast<size_t>(y) * image.width + x] = 255;
      }
    }
  }
  return image;
}

bool WritePgm(const GrayImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << image.width << " " << image.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
  // A failed open sets the stream's fail state, which the writes do not clear, so it also ends up
  // as false here.
  return static_cast<bool>(out);
}

}  // namespace barcodes::testing
