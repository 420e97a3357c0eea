// The PNG importer on any bytes: decoded with libpng, then built into a raster image section in
// one of the four formats (chosen by the input's length), resampled to a small size. Oracle: a
// refusal has a message; a decoded picture has the pixels its size says, within the pixel limit;
// a built section is not empty.
#include <string>

#include "artwork/png_raster_image.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  Bytes bytes(data, data + size);
  if (!IsPng(bytes)) return 0;
  GreyImage image;
  std::string error;
  if (!DecodePngGrey(bytes, &image, &error)) {
    FUZZ_CHECK(!error.empty(), "a refused picture has a message");
    return 0;
  }
  FUZZ_CHECK(uint64_t{image.width} * image.height <= kMaxPicturePixels,
             "a decoded picture is within the pixel limit");
  FUZZ_CHECK(image.pixels.size() == size_t{image.width} * image.height,
             "a decoded picture has the pixels its size says");
  RasterImageOptions options;
  options.format = unsigned(size % 4);
  options.size = std::array<float, 2>{4.0f, 3.0f};
  options.dots_per_mm = 8.0f;
  Bytes section;
  if (BuildRasterImage(image, options, &section, &error)) {
    FUZZ_CHECK(!section.empty(), "a built section holds its header");
  } else {
    FUZZ_CHECK(!error.empty(), "a refused build has a message");
  }
  MarksNothing(image, options);
  return 0;
}
