// 8-bit pictures for reading symbols: a view of pixels someone else owns (cairo's surface), a
// picture of its own, and the upright copy of a turned rectangle of a picture, as a reader
// straightens a symbol before it decodes it.
#ifndef VANTREL_RENDER_GREY_IMAGE_H_
#define VANTREL_RENDER_GREY_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

struct GreyView {
  const uint8_t* data = nullptr;
  int width = 0, height = 0;
  ptrdiff_t stride = 0;
  uint8_t at(int x, int y) const { return data[y * stride + x]; }
  // Outside the picture reads as `outside`.
  uint8_t at_or(int x, int y, uint8_t outside) const {
    return x < 0 || y < 0 || x >= width || y >= height ? outside : at(x, y);
  }
  // Bilinear between the pixel centres (pixel x covers x .. x+1).
  double Sample(double x, double y, uint8_t outside) const;
};

struct GreyPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  GreyPicture() = default;
  GreyPicture(int w, int h, uint8_t fill)
      : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  GreyView view() const { return {pixels.data(), width, height, width}; }
  uint8_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A turned rectangle in a picture's pixels (y downward): its centre, the direction of its width
// (radians from the picture's x axis, toward its y axis) and its size. Its "up" is the width's
// direction turned a quarter toward the picture's top.
struct Frame {
  double cx = 0, cy = 0;
  double angle = 0;
  double width = 0, height = 0;
  // The picture position of a point given from the frame's centre, x along the width, y up.
  void ToPicture(double x, double y, double* px, double* py) const;
};

// The frame of `ink` (0 paper, 255 marked), grown by `margin_x` pixels at its left and right and
// `margin_y` at its top and bottom, upright at the picture's pixel size, as luminance (255
// paper, 0 marked): what a reader decodes.
GreyPicture UprightLuminance(const GreyView& ink, const Frame& frame, double margin_x,
                             double margin_y);

}  // namespace vantrel

#endif  // VANTREL_RENDER_GREY_IMAGE_H_
