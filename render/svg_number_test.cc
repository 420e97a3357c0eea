#include "render/svg_number.h"

#include <gtest/gtest.h>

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

TEST(SvgNumberTest, CutsATooLongTextShortWithinItsRoom) {
  char text[8];
  char* end = FormatFixed4(1e300, text, text + sizeof text);
  EXPECT_LE(end, text + sizeof text - 1);
  EXPECT_EQ(std::string(text, end), "1000000");
}

}  // namespace
}  // namespace vantrel
