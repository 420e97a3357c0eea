#include "engine/stream/move_length.h"

#include <cmath>

namespace vantrel {

namespace {

// Difference of the halved coordinates (arithmetic shifts), squared.
uint32_t HalvedSquare(int16_t from, int16_t to) {
  int32_t d = (to >> 1) - (from >> 1);
  return static_cast<uint32_t>(d * d);
}

}  // namespace

uint32_t IntegerSqrt(uint32_t n) {
  // The double root of a 32-bit value is within one of the true root; the loops settle it.
  uint32_t r = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
  if (r > 65535) r = 65535;
  while (static_cast<uint64_t>(r) * r > n) --r;
  while (r < 65535 && static_cast<uint64_t>(r + 1) * (r + 1) <= n) ++r;
  if (16u * r * r < 4u * n) ++r;
  return r;
}

uint32_t MoveLength2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  return 2 * IntegerSqrt(HalvedSquare(x0, x1) + HalvedSquare(y0, y1));
}

uint32_t MoveLength3D(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1) {
  return 2 * IntegerSqrt(HalvedSquare(x0, x1) + HalvedSquare(y0, y1) + HalvedSquare(z0, z1));
}

}  // namespace vantrel
