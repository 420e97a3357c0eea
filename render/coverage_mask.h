// How much of each pixel a run of round-capped strokes and round spots covers, computed straight
// from each pixel's distance to the stroke, and then painted over the picture in one colour.
//
// A picture of millions of short marks is mostly strokes a pixel or two across, and a general
// path stroker spends far more on each of them than the few pixels it touches: here a stroke
// costs the pixels within its reach. A pixel's coverage depends only on its centre's distance
// to the stroke and on the stroke's slope: where the stroke runs past it, the area the pixel
// square shares with a band as wide as the stroke at that slope; where an end is nearest, the
// area a disc as large as the pixel shares with the round end. The strokes of one run are one shape, painted once as a path stroked in one
// go would be: overlapping strokes are taken to cover a pixel independently, except where a
// stroke joins the one before and runs on in its line, covering what it covered.
#ifndef VANTREL_RENDER_COVERAGE_MASK_H_
#define VANTREL_RENDER_COVERAGE_MASK_H_

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

class CoverageMask {
 public:
  // The rows [first_row, end_row) of a picture `width` pixels wide whose rows lie `row_pixels`
  // pixels apart; nothing outside them is covered. Pixel (i, j) spans [i, i + 1] x [j, j + 1].
  CoverageMask(int width, size_t row_pixels, int first_row, int end_row);
  ~CoverageMask();
  CoverageMask(const CoverageMask&) = delete;
  CoverageMask& operator=(const CoverageMask&) = delete;

  // The half width of the strokes and the radius of the spots that follow, in pixels.
  void SetRadius(double radius);
  // A stroke from (ax, ay) to (bx, by) with round ends; a stroke of no length is a round spot.
  void Segment(double ax, double ay, double bx, double by);

  bool empty() const { return touched_count_ == 0; }
  // Paints `rgb` (0xRRGGBB) over the picture's 32-bit xRGB pixels (`picture` is its row 0), as
  // much as each pixel is covered, and clears the coverage.
  void PaintOver(uint32_t* picture, uint32_t rgb);

 private:
  enum { kEnd = 0, kBeside = 1 };
  struct Stroke {
    double ax, ay, dx, dy, inverse_length2, inverse_dy;
    const uint8_t* tables[2];  // coverage by squared distance from an end, and beside
  };
  const uint8_t* BesideTable(double slope);
  static constexpr double kShortStroke = 4;  // pixels, along x and along y
  static constexpr double kFarOut = 1e9;     // pixels from the picture's corner
  void CoverRow(const Stroke& stroke, int row);
  void CoverColumns(const Stroke& stroke, int row, int left, int right);
  void Cover(uint8_t* cell, uint32_t coverage);

  // Coverage by squared distance, in steps of 1 / table_scale_, for one stroke width: from a
  // round end, and beside a stroke for each of kSlopes slopes from along an axis to diagonal,
  // made when first used.
  static constexpr int kTableSize = 1024;
  static constexpr int kSlopes = 33;
  struct Width {
    double radius = -1;
    double reach = 0;  // how far a covered pixel's centre can lie from the stroke
    uint8_t end[kTableSize + 1] = {};
    std::vector<uint8_t> beside;
    std::array<bool, kSlopes> beside_ready{};
  };
  void MakeTables(double radius, Width* width);

  int width_;
  size_t row_pixels_;
  int first_row_, end_row_;
  std::array<std::unique_ptr<Width>, 4> widths_;  // the last widths set
  size_t next_width_ = 0;                          // the one to make anew next
  Width* width_now_ = nullptr;
  double reach_ = 0, reach2_ = 0, table_scale_ = 0;  // of width_now_
  bool joined_ = false;  // the stroke begins where the one before ended
  uint32_t turn_ = 0;    // and turns from its line: 0 on in the same line, 256 square to it
  double last_x_ = NAN, last_y_ = NAN, last_dx_ = 0, last_dy_ = 0;
  std::vector<uint8_t> coverage_;   // of the rows drawn, 0 to 255
  std::vector<size_t> touched_;     // pixels covered since the last paint: the first
  size_t touched_count_ = 0;        // touched_count_ of them
};

}  // namespace vantrel

#endif  // VANTREL_RENDER_COVERAGE_MASK_H_
