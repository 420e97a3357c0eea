// PNG pictures into raster image sections: the picture is read with libpng, turned to grey,
// resampled to the size and resolution asked, and written as lines of pixels whose grey levels
// index the section's table. Dark is marked, white is not.
#ifndef VANTREL_ARTWORK_PNG_RASTER_IMAGE_H_
#define VANTREL_ARTWORK_PNG_RASTER_IMAGE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/package_builder.h"

namespace vantrel {

// A grey picture, rows from the top, 0 black to 255 white.
struct GreyImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height
};

struct RasterImageOptions {
  // The marked size in job units; absent: the picture's pixels at kDefaultDotsPerMm.
  std::optional<std::array<float, 2>> size;
  // Pixels per millimetre of the marked picture; absent: the picture's own pixel count.
  std::optional<float> dots_per_mm;
  // The section's sample format 0 to 3. Formats 0 and 1 mark grey levels (the table turns a
  // level into a pulse's on-time or a sample value); 2 and 3 mark a pixel or not, for a dwell of
  // dot_time_us, so their pictures are dithered by error diffusion unless threshold is set.
  unsigned format = 1;
  bool threshold = false;
  uint32_t dot_time_us = 50;
  // Job units in one millimetre (the units the job starts in).
  float units_per_mm = 1.0f;
  // Where the picture's lower left corner goes, in job units.
  std::array<float, 2> position{0, 0};
};

constexpr float kDefaultDotsPerMm = 10.0f;
// The most pixels a picture may have, as read and as marked: the import's memory is a few bytes
// a pixel, so this bounds it (to about 1 GiB at the worst).
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 26;

// Whether bytes begin with the PNG signature.
bool IsPng(const Bytes& bytes);

// Decodes a PNG of any colour type and depth (grey, grey with alpha, palette, RGB, RGBA; 1 to 16
// bits): colour becomes grey by its luminance (0.2126 R + 0.7152 G + 0.0722 B), alpha is laid over
// white, 16-bit samples keep their high byte. False with *error set for a damaged file, or one
// whose header announces more pixels than kMaxPicturePixels or than its compressed data can hold
// (checked before anything is allocated for them).
bool DecodePngGrey(const Bytes& png, GreyImage* image, std::string* error);

// The raster image section of the picture: one line per row, top row first at the top, the
// picture's lower left corner at (0, 0) of the job's coordinates. False with *error set when the
// picture is too large for the section format or kMaxPicturePixels (checked before resampling),
// or the options make no picture.
bool BuildRasterImage(const GreyImage& image, const RasterImageOptions& options, Bytes* section,
                      std::string* error);

// Whether the section of the picture would mark no pixel at all (a white picture).
bool MarksNothing(const GreyImage& image, const RasterImageOptions& options);

}  // namespace vantrel

#endif  // VANTREL_ARTWORK_PNG_RASTER_IMAGE_H_
