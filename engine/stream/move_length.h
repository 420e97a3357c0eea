// The length of a move in bits as the hardware expects it: twice the integer square root of the
// squared distance between the halved coordinates (halving keeps the squares within 32 bits).
// Inline: every jump and mark computes one.
#ifndef VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_
#define VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_

#include <cmath>
#include <cstdint>

namespace vantrel {

// floor(sqrt(n)), then one correction kept from the controller's table-driven routine: add 1
// when 16 r^2 < 4 n in 32-bit arithmetic, which only the wrap-around above 2^28 can make true.
inline uint32_t IntegerSqrt(uint32_t n) {
  // Truncating the double-precision root of a 32-bit integer gives the floor exactly: a root just
  // below an integer k lies more than 1 / (2k) >= 2^-17 below it, far beyond the rounding error
  // (under 2^-36), so it never rounds up to k. (Checked against the earlier single-precision
  // routine for every 32-bit n.)
  uint32_t r = static_cast<uint32_t>(__builtin_sqrt(static_cast<double>(n)));
  if (16u * r * r < 4u * n) ++r;
  return r;
}

namespace move_length_internal {

// Difference of the halved coordinates (arithmetic shifts), squared.
inline uint32_t HalvedSquare(int16_t from, int16_t to) {
  int32_t d = (to >> 1) - (from >> 1);
  return static_cast<uint32_t>(d * d);
}

}  // namespace move_length_internal

inline uint32_t MoveLength2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  using move_length_internal::HalvedSquare;
  return 2 * IntegerSqrt(HalvedSquare(x0, x1) + HalvedSquare(y0, y1));
}

inline uint32_t MoveLength3D(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1,
                             int16_t z1) {
  using move_length_internal::HalvedSquare;
  return 2 * IntegerSqrt(HalvedSquare(x0, x1) + HalvedSquare(y0, y1) + HalvedSquare(z0, z1));
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_
