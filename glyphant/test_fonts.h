// Fonts for the renderer's tests: Debian's DejaVu and Hershey files, made into font data blocks.
#ifndef GLYPHANT_TEST_FONTS_H_
#define GLYPHANT_TEST_FONTS_H_

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glyphant/glyphant.h"

namespace glyphant {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kRomanSimplex = "/usr/share/hershey-fonts/rowmans.jhf";

inline std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A font data block: the byte count, then the bytes.
inline std::vector<uint8_t> FontBlock(const std::string& bytes) {
  std::vector<uint8_t> block;
  uint32_t n = uint32_t(bytes.size());
  for (int i = 0; i < 4; ++i) block.push_back(uint8_t(n >> (8 * i)));
  block.insert(block.end(), bytes.begin(), bytes.end());
  return block;
}

inline std::vector<uint8_t> HersheyBlock(const std::string& name, const std::string& jhf) {
  return FontBlock(GLYPHANT_HERSHEY_TAG + name + "\n" + jhf);
}

}  // namespace glyphant

#endif  // GLYPHANT_TEST_FONTS_H_
