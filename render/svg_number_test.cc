#include "render/svg_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace vantrel {
namespace {

std::string Printf(double value) {
  char text[512];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::string Fast(double value) {
  char text[512];
  return std::string(text, FormatFixed4(value, text, text + sizeof text));
}

TEST(SvgNumberTest, WritesWhatPrintfWrites) {
  const double cases[] = {
      0, 1, -1, 0.5, -0.5, 0.00005, -0.00005, 0.00004999, 0.03125, -0.03125,  // exact ties
      0.00015, 2.00025, 1e-5, -1e-5, -1e-300, 123456.78915, 99999.99995, -65.536, 65.534,
      1e8 + 0.00005, 999999999.99995, 1e9, -1e9, 1e15 + 0.5, 1e300, -1e300,
      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::nan(""),
  };
  for (double value : cases) EXPECT_EQ(Fast(value), Printf(value)) << value;
}

// Coordinates as previews make them: field bits over a calibration, and arbitrary doubles.
TEST(SvgNumberTest, WritesWhatPrintfWritesForSampledCoordinates) {
  std::mt19937_64 random(42);
  std::uniform_int_distribution<int> bits(-32768, 32767);
  std::uniform_real_distribution<double> per_mm(1, 2000);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 100000; ++i) {
    double value = bits(random) / per_mm(random);
    ASSERT_EQ(Fast(value), Printf(value)) << value;
    value = bits(random) / 500.0;
    ASSERT_EQ(Fast(value), Printf(value)) << value;
    value = any(random);
    ASSERT_EQ(Fast(value), Printf(value)) << value;
  }
}

// Whatever the room, nothing is written beyond it, and what is written is what printf writes
// into a buffer of that size: a value the fast way handles and one it does not, in rooms from
// none to more than enough, and the largest double in the room said to hold any.
TEST(SvgNumberTest, CutsATooLongTextShortWithinItsRoom) {
  const struct {
    double value;
    long room;
  } cases[] = {{1e300, 8},    {1e300, 1},  {1e300, 0}, {-12.5, 0}, {-12.5, 1}, {-12.5, 5},
               {-12.5, 15},   {-12.5, 16}, {123456.78915, 10},
               {-std::numeric_limits<double>::max(), kFixed4MaxRoom}};
  for (const auto& c : cases) {
    std::string buffer(size_t(c.room) + 8, '#');
    char* text = buffer.data();
    char* end = FormatFixed4(c.value, text, text + c.room);
    EXPECT_EQ(buffer.substr(size_t(c.room)), std::string(8, '#')) << c.value << " in " << c.room;
    // A text that does not fit keeps room - 1 characters (printf's room for its terminator).
    const std::string whole = Printf(c.value);
    const std::string expected =
        long(whole.size()) < c.room ? whole : whole.substr(0, size_t(std::max(c.room - 1, 0L)));
    EXPECT_EQ(std::string(text, end), expected) << c.value << " in " << c.room;
  }
}

}  // namespace
}  // namespace vantrel
