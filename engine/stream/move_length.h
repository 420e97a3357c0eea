// The length of a move in bits as the hardware expects it: twice the integer square root of the
// squared distance between the halved coordinates (halving keeps the squares within 32 bits).
// Inline: every jump and mark computes one.
#ifndef VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_
#define VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace vantrel {

// floor(sqrt(n)), then one correction kept from the controller's table-driven routine: add 1
// when 16 r^2 < 4 n in 32-bit arithmetic, which only the wrap-around above 2^28 can make true.
//
// The root is the end of a chain of dependent steps in every move (transform, truncation,
// squares, root, record), so it takes the shortest way that is exact: below 2^24 the
// single-precision root (n is exact as a float, and its root, under 4096, lies more than one
// rounding step from the next integer above it), else the double-precision one (n is exact, and
// a root just below an integer k lies more than 1 / (2k) >= 2^-17 below it, far beyond the
// rounding error under 2^-36). Both are truncated. (Checked against the controller's
// single-precision routine for every 32-bit n.) The instruction itself where there is one: the
// library's root would first test for a negative argument, which n never is.
[[gnu::always_inline]] inline uint32_t IntegerSqrt(uint32_t n) {
  uint32_t r;
#if defined(__SSE2__) && defined(__x86_64__)
  if (n < (1u << 24)) [[likely]] {
    __m128 v = _mm_cvtsi32_ss(_mm_setzero_ps(), static_cast<int32_t>(n));
    return static_cast<uint32_t>(_mm_cvtt_ss2si(_mm_sqrt_ss(v)));
  }
  __m128d v = _mm_cvtsi64_sd(_mm_setzero_pd(), static_cast<int64_t>(n));
  r = static_cast<uint32_t>(_mm_cvttsd_si64(_mm_sqrt_sd(v, v)));
#else
  if (n < (1u << 24)) [[likely]] {
    return static_cast<uint32_t>(__builtin_sqrtf(static_cast<float>(n)));
  }
  r = static_cast<uint32_t>(__builtin_sqrt(static_cast<double>(n)));
#endif
  if (16u * r * r < 4u * n) ++r;
  return r;
}

namespace move_length_internal {

// Difference of the halved coordinates (arithmetic shifts), squared. The coordinates are 16-bit
// values, taken in 32 bits so that a caller holding them there pays no narrowing.
inline uint32_t HalvedSquare(int32_t from, int32_t to) {
  int32_t d = (to >> 1) - (from >> 1);
  return static_cast<uint32_t>(d * d);
}

}  // namespace move_length_internal

// The squared distance that the 2D and 3D lengths take the root of: 0 exactly when the length
// is 0, so a caller can test it before the root is taken.
inline uint32_t HalvedSquaredDistance2D(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  using move_length_internal::HalvedSquare;
  return HalvedSquare(x0, x1) + HalvedSquare(y0, y1);
}

inline uint32_t HalvedSquaredDistance3D(int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                                        int32_t y1, int32_t z1) {
  using move_length_internal::HalvedSquare;
  return HalvedSquare(x0, x1) + HalvedSquare(y0, y1) + HalvedSquare(z0, z1);
}

// The length from the squared distance.
[[gnu::always_inline]] inline uint32_t MoveLengthOf(uint32_t halved_squared_distance) {
  return 2 * IntegerSqrt(halved_squared_distance);
}

inline uint32_t MoveLength2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  return MoveLengthOf(HalvedSquaredDistance2D(x0, y0, x1, y1));
}

inline uint32_t MoveLength3D(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1,
                             int16_t z1) {
  return MoveLengthOf(HalvedSquaredDistance3D(x0, y0, z0, x1, y1, z1));
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_
