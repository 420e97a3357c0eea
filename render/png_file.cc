#include "render/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {

// Filtering each row against the one above and a light deflate: half the time of libpng's
// defaults for previews of the same size or a little larger.
constexpr int kCompressionLevel = 3;

struct Failure {
  char message[200] = "";
};

void OnError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof(failure->message), "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects that need destruction, because libpng leaves through longjmp; row
// is caller-owned storage for one row of RGB bytes.
bool Encode(png_structp png, png_infop info, std::FILE* file, const uint32_t* xrgb, int width,
            int height, size_t row_pixels, uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* pixels = xrgb + size_t(y) * row_pixels;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = uint8_t(pixels[x] >> 16);
      row[3 * x + 1] = uint8_t(pixels[x] >> 8);
      row[3 * x + 2] = uint8_t(pixels[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool WriteRgbPng(const std::string& path, const uint32_t* xrgb, int width, int height,
                 size_t row_pixels, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  Failure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(size_t(width) * 3);
  errno = 0;
  bool written = info != nullptr && Encode(png, info, file, xrgb, width, height, row_pixels,
                                           row.data());
  int saved = errno;
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) {
    const char* why = saved != 0 ? std::strerror(saved)
                      : failure.message[0] != '\0' ? failure.message
                                                   : "out of memory";
    *error = "cannot write " + path + ": " + why;
  }
  return written;
}

}  // namespace vantrel
