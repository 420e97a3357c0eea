// Test support: draws the fill geometry of a FillBufferInfo into a grayscale raster, as a
// marking laser would burn it, so that an independent decoder can read the symbol.
#ifndef BARCODES_TESTING_FILL_RASTER_H_
#define BARCODES_TESTING_FILL_RASTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "barcodes/barcodes.h"

namespace barcodes::testing {

// 8-bit grayscale, row-major, top row first; 0 is black, 255 white.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct RasterOptions {
  double pixels_per_unit = 100;  // scale from the fill's length unit to pixels
  double stroke_width = 0.01;    // width of a hatch line in fill units; the line gap fills bars
  double dot_size = 0.01;        // side of the square drawn for each dot, in fill units
  int margin_pixels = 40;        // light border around the drawn geometry
  bool marks_are_light = false;  // draw marks light on a dark ground (inverted symbols)
};

// Draws every segment (with butt ends, so a line adds no length) or dot of fill. The picture
// spans the geometry's bounding box plus the margin. An empty image when fill holds no
// coordinates or the picture would exceed 16384 pixels on a side.
GrayImage RenderFill(const FillBufferInfo& fill, const RasterOptions& options);

// Writes image as a binary PGM file, for looking at a failing case; false on an I/O error.
bool WritePgm(const GrayImage& image, const std::string& path);

}  // namespace barcodes::testing

#endif  // BARCODES_TESTING_FILL_RASTER_H_
