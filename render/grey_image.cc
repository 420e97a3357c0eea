/*
 * Straightens a turned rectangle by working backward: each output pixel's centre is mapped through
 * the frame into the source and sampled there, so no output pixel stays unfilled.
 */
#include "render/grey_image.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

double GreyView::Sample(double x, double y, uint8_t outside) const {
  // Shifts pixel centres to whole numbers: x = 2.5 becomes 2, giving pixel 2 all the weight.
  x -= 0.5, y -= 0.5;
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = x - x0, fy = y - y0;
  double top = at_or(x0, y0, outside) * (1 - fx) + at_or(x0 + 1, y0, outside) * fx;
  double bottom = at_or(x0, y0 + 1, outside) * (1 - fx) + at_or(x0 + 1, y0 + 1, outside) * fx;
  return top * (1 - fy) + bottom * fy;
}

void Frame::ToPicture(double x, double y, double* px, double* py) const {
  double c = std::cos(angle), s = std::sin(angle);
  // Width along (c, s); up along (s, -c), a quarter turn toward the picture's top.
  *px = cx + c * x + s * y;
  *py = cy + s * x - c * y;
}

GreyPicture UprightLuminance(const GreyView& ink, const Frame& frame, double margin_x,
                             double margin_y) {
  int w = std::max(1, int(std::lround(frame.width + 2 * margin_x)));
  int h = std::max(1, int(std::lround(frame.height + 2 * margin_y)));
  GreyPicture out(w, h, 255);
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      double px, py;
      // Rows count down while the frame's y counts up: with h = 4, row 0 lies at y = 1.5.
      frame.ToPicture(i + 0.5 - w / 2.0, h / 2.0 - j - 0.5, &px, &py);
      out.at(i, j) = uint8_t(255 - std::lround(ink.Sample(px, py, 0)));
    }
  }
  return out;
}

}  // namespace vantrel
