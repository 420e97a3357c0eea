#include "artwork/png_raster_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/package_format.h"
#include "formats/printable_text.h"

namespace vantrel {
namespace {

// The most pixels a line of each sample format can carry: the block's sample count is a 16-bit
// number of words (one byte a pixel in formats 0 and 1, one or two words an entry in 2 and 3).
constexpr uint32_t kMaxLinePixels[4] = {4 * 65535, 4 * 65535, 65535, 32767};
constexpr uint32_t kMaxLines = 65535;
// The most bytes that deflate makes of one compressed byte, with room for the stream's framing.
constexpr uint64_t kDeflateRatio = 1100;

struct PngReadState {
  const Bytes* bytes;
  size_t at = 0;
  char error[200] = "";
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (state->bytes->size() - state->at < count) png_error(png, "the file ends early");
  std::memcpy(out, state->bytes->data() + state->at, count);
  state->at += count;
}

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

uint8_t Luminance(const uint8_t* rgba) {
  double grey = 0.2126 * rgba[0] + 0.7152 * rgba[1] + 0.0722 * rgba[2];
  // Over white: the alpha share of the colour, the rest white.
  double over_white = (grey * rgba[3] + 255.0 * (255 - rgba[3])) / 255.0;
  return static_cast<uint8_t>(std::lround(over_white));
}

// Decodes into rows of RGBA8. Kept free of C++ objects that need destruction, because libpng
// leaves through longjmp; rows points into caller-owned storage that is sized before the read.
bool DecodeRgba(png_structp png, png_infop info, size_t file_size, std::vector<uint8_t>* rgba,
                uint32_t* width, uint32_t* height, std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // A header may announce any size: what the file's compressed data can hold (deflate packs at
  // most about 1032 bytes into one) bounds it before anything is allocated.
  uint64_t raw_bytes = uint64_t{*height} * (1 + png_get_rowbytes(png, info));
  if (uint64_t{*width} * *height > kMaxPicturePixels) {
    png_error(png, "the picture has too many pixels");
  }
  if (raw_bytes > kDeflateRatio * uint64_t{file_size} + 4096) {
    png_error(png, "the file is too short for the size its header gives");
  }
  png_set_expand(png);         // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);       // 16-bit samples keep their high byte
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rgba->resize(size_t{*width} * *height * 4);
  rows->resize(*height);
  for (uint32_t y = 0; y < *height; ++y) (*rows)[y] = rgba->data() + size_t{y} * *width * 4;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return true;
}

// The mean grey of the source area under output pixel (ox, oy), weighted by coverage.
uint8_t AreaMean(const GreyImage& in, double sx, double sy, uint32_t ox, uint32_t oy) {
  double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
  double sum = 0, weight = 0;
  for (uint32_t y = uint32_t(y0); y < std::min<double>(std::ceil(y1), in.height); ++y) {
    double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (uint32_t x = uint32_t(x0); x < std::min<double>(std::ceil(x1), in.width); ++x) {
      double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
      sum += w * in.pixels[size_t{y} * in.width + x];
      weight += w;
    }
  }
  return static_cast<uint8_t>(std::lround(weight > 0 ? sum / weight : 255));
}

GreyImage Resample(const GreyImage& in, uint32_t width, uint32_t height) {
  if (width == in.width && height == in.height) return in;
  GreyImage out{width, height, std::vector<uint8_t>(size_t{width} * height)};
  double sx = double(in.width) / width, sy = double(in.height) / height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      out.pixels[size_t{y} * width + x] = AreaMean(in, sx, sy, x, y);
  }
  return out;
}

// Floyd-Steinberg error diffusion to black and white.
void Dither(GreyImage* image) {
  std::vector<float> error(size_t{image->width} + 2, 0.0f), next(error.size(), 0.0f);
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) {
      uint8_t& pixel = image->pixels[size_t{y} * image->width + x];
      float wanted = pixel + error[x + 1];
      pixel = wanted < 127.5f ? 0 : 255;
      float rest = wanted - pixel;
      error[x + 2] += rest * 7 / 16;
      next[x] += rest * 3 / 16;
      next[x + 1] += rest * 5 / 16;
      next[x + 2] += rest * 1 / 16;
    }
    error.swap(next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
}

void Threshold(GreyImage* image) {
  for (uint8_t& pixel : image->pixels) pixel = pixel < 128 ? 0 : 255;
}

// Grey level g to the format's table entry: darkness scaled to the format's range.
std::vector<uint32_t> GreyTable(const RasterImageOptions& options) {
  std::vector<uint32_t> table(kRasterTableEntries);
  for (uint32_t g = 0; g < kRasterTableEntries; ++g) {
    uint32_t dark = 255 - g;
    if (options.format < 2) {
      table[g] = dark;
    } else {
      uint32_t time = uint32_t(
          std::lround(double(dark) * std::min<uint32_t>(options.dot_time_us, 65535) / 255));
      // Format 3 carries two 16-bit times: the dwell in the high half, nothing in the low half.
      table[g] = options.format == 2 ? time : time << 16;
    }
  }
  return table;
}

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

bool IsPng(const Bytes& bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool DecodePngGrey(const Bytes& bytes, GreyImage* image, std::string* error) {
  PngReadState state{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(error, "no memory to read the picture");
  }
  png_set_read_fn(png, &state, ReadBytes);
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  uint32_t width = 0, height = 0;
  bool read = DecodeRgba(png, info, bytes.size(), &rgba, &width, &height, &rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) {
    // libpng's message may name a chunk of the file.
    return Fail(error, "not a readable PNG picture: " + PrintableText(state.error));
  }
  image->width = width;
  image->height = height;
  image->pixels.resize(size_t{width} * height);
  for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = Luminance(&rgba[4 * i]);
  return true;
}

bool BuildRasterImage(const GreyImage& image, const RasterImageOptions& options, Bytes* section,
                      std::string* error) {
  if (options.format > 3) return Fail(error, "the raster format must be 0, 1, 2 or 3");
  if (image.width == 0 || image.height == 0) return Fail(error, "the picture holds no pixels");
  std::array<float, 2> size = options.size.value_or(std::array<float, 2>{
      image.width / kDefaultDotsPerMm * options.units_per_mm,
      image.height / kDefaultDotsPerMm * options.units_per_mm});
  if (!(size[0] > 0) || !(size[1] > 0) || !std::isfinite(size[0]) || !std::isfinite(size[1])) {
    return Fail(error, "the raster size must be positive");
  }
  uint64_t columns = image.width, rows = image.height;
  if (options.dots_per_mm) {
    double dots_per_unit = *options.dots_per_mm / options.units_per_mm;
    columns = uint64_t(std::max(1.0, std::round(size[0] * dots_per_unit)));
    rows = uint64_t(std::max(1.0, std::round(size[1] * dots_per_unit)));
  }
  if (columns * rows > kMaxPicturePixels) {
    return Fail(error, "the picture would be " + std::to_string(columns) + " x " +
                           std::to_string(rows) + " pixels, more than " +
                           std::to_string(kMaxPicturePixels) + " in all");
  }
  if (columns > kMaxLinePixels[options.format] || rows > kMaxLines) {
    return Fail(error, "the picture would be " + std::to_string(columns) + " x " +
                           std::to_string(rows) + " pixels; format " +
                           std::to_string(options.format) + " takes at most " +
                           std::to_string(kMaxLinePixels[options.format]) + " pixels a line and " +
                           std::to_string(kMaxLines) + " lines");
  }
  GreyImage picture = Resample(image, uint32_t(columns), uint32_t(rows));
  if (options.format >= 2) options.threshold ? Threshold(&picture) : Dither(&picture);

  RasterImageBuilder builder;
  builder.Header(options.format, 0, picture.width, GreyTable(options));
  // Pixel i of a line sits at (i + 1) / (N + 1) of its length: the line runs half a pixel past
  // the picture on each side so that the pixels' centres fall on the picture's pixel centres.
  float pitch_x = size[0] / picture.width, pitch_y = size[1] / picture.height;
  auto at = [](float v, float offset) { return offset == 0 ? v : v + offset; };
  const float x0 = options.position[0], y0 = options.position[1];
  for (uint32_t y = 0; y < picture.height; ++y) {
    float line_y = at(size[1] - (y + 0.5f) * pitch_y, y0);
    builder.Jump(at(-0.5f * pitch_x, x0), line_y, 0.0f);
    builder.Line(
        at(size[0] + 0.5f * pitch_x, x0), line_y, 0.0f,
        std::span<const uint8_t>(&picture.pixels[size_t{y} * picture.width], picture.width));
  }
  *section = builder.Data();
  if (section->size() > UINT32_MAX) return Fail(error, "the picture is too large for a package");
  return true;
}

bool MarksNothing(const GreyImage& image, const RasterImageOptions& options) {
  uint8_t white = options.format >= 2 && options.threshold ? 128 : 255;
  return std::all_of(image.pixels.begin(), image.pixels.end(),
                     [white](uint8_t pixel) { return pixel >= white; });
}

}  // namespace vantrel
