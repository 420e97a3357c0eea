// A picture of 32-bit xRGB pixels (cairo's RGB24) written as an 8-bit RGB PNG file, compressed
// for speed more than size: a preview is written once and looked at, and deflate's default
// effort costs as much as drawing a million marks.
#ifndef VANTREL_RENDER_PNG_FILE_H_
#define VANTREL_RENDER_PNG_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

// Writes width x height pixels whose rows lie row_pixels apart to path; false with *error set
// ("cannot write PATH: why") when it cannot.
bool WriteRgbPng(const std::string& path, const uint32_t* xrgb, int width, int height,
                 size_t row_pixels, std::string* error);

}  // namespace vantrel

#endif  // VANTREL_RENDER_PNG_FILE_H_
