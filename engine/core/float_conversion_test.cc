/*
 * Checks TruncateTo against a table of doubles at and around the bounds of five integer types,
 * plus NaN, the infinities and huge magnitudes. A single test walks the table, comparing the
 * double form with the expected columns and then the float form with the double form.
 */
#include "engine/core/float_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {
namespace {

// NaN fails both range comparisons and reaches the last return, where value != value picks 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One hostile number and what each integer type makes of it.
struct Case {
  // The rows initialize these fields by position, so reordering them would silently shift the
  // expected values.
  double value;
  int64_t int64;
  int32_t int32;
  uint32_t uint32;
  int16_t int16;
  uint8_t uint8;
};

constexpr int64_t kInt64Max = INT64_MAX;
constexpr int64_t kInt64Min = INT64_MIN;

// For uint32_t the upper bound is (4294967295 / 2 + 1) * 2 = 4294967296, so 4294967295.5 is still
// cast and truncated, while 4294967296.0 saturates.
const Case kCases[] = {
    {kNaN, 0, 0, 0, 0, 0},
    {-kNaN, 0, 0, 0, 0, 0},
    {kInfinity, kInt64Max, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX},
    {-kInfinity, kInt64Min, INT32_MIN, 0, INT16_MIN, 0},
    {1e300, kInt64Max, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX},
    {-1e300, kInt64Min, INT32_MIN, 0, INT16_MIN, 0},
    {1.27e34, kInt64Max, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX},
    {2147483648.0, 2147483648, INT32_MAX, 2147483648u, INT16_MAX, UINT8_MAX},
    {-2147483648.0, -2147483648, INT32_MIN, 0, INT16_MIN, 0},
    {-2147483648.9, -2147483648, INT32_MIN, 0, INT16_MIN, 0},
    {-2147483649.0, -2147483649, INT32_MIN, 0, INT16_MIN, 0},
    {2147483647.9, 2147483647, INT32_MAX, 2147483647u, INT16_MAX, UINT8_MAX},
    {4294967295.5, 4294967295, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX},
    {4294967296.0, 4294967296, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX},
    {9223372036854775808.0, kInt64Max, INT32_MAX, UINT32_MAX, INT16_MAX, UINT8_MAX},
    {-9223372036854775808.0, kInt64Min, INT32_MIN, 0, INT16_MIN, 0},
    // In range every type truncates toward zero.
    {255.9, 255, 255, 255, 255, 255},
    {256.0, 256, 256, 256, 256, UINT8_MAX},
    {-0.9, 0, 0, 0, 0, 0},
    {-1.5, -1, -1, 0, -1, 0},
    {32767.5, 32767, 32767, 32767, INT16_MAX, UINT8_MAX},
    {-32768.5, -32768, -32768, 0, INT16_MIN, 0},
    {-32769.0, -32769, -32769, 0, INT16_MIN, 0},
};

TEST(FloatConversionTest, TruncatesAndSaturatesEveryNumber) {
  for (const Case& c : kCases) {
    // EXPECT lets the loop go on after a mismatch, and the streamed value tells which row failed.
    EXPECT_EQ(TruncateTo<int64_t>(c.value), c.int64) << c.value;
    EXPECT_EQ(TruncateTo<int32_t>(c.value), c.int32) << c.value;
    EXPECT_EQ(TruncateTo<uint32_t>(c.value), c.uint32) << c.value;
    EXPECT_EQ(TruncateTo<int16_t>(c.value), c.int16) << c.value;
    EXPECT_EQ(TruncateTo<uint8_t>(c.value), c.uint8) << c.value;
    // The single-precision form agrees with the double form on the widened (exact) value.
    const float single = static_cast<float>(c.value);
    // Narrowing can round: 2147483647.9 becomes 2147483648 as a float, so the table's int64 value
    // 2147483647 no longer applies and the double form supplies the expectation.
    const double widened = single;
    EXPECT_EQ(TruncateTo<int64_t>(single), TruncateTo<int64_t>(widened)) << c.value;
    EXPECT_EQ(TruncateTo<int32_t>(single), TruncateTo<int32_t>(widened)) << c.value;
    EXPECT_EQ(TruncateTo<uint32_t>(single), TruncateTo<uint32_t>(widened)) << c.value;
    EXPECT_EQ(TruncateTo<int16_t>(single), TruncateTo<int16_t>(widened)) << c.value;
  }
}

}  // namespace
}  // namespace vantrel
