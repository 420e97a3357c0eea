// Code 128 symbols as the laser would mark them, read back by an independent decoder: the
// fill geometry is drawn into a raster (hatch lines as wide as the line gap, so bars are
// solid) and zxing-cpp must read the text that went in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "barcodes/barcodes.h"
#include "barcodes/testing/fill_data.h"
#include "barcodes/testing/fill_raster.h"
#include "barcodes/testing/wide_text.h"
#include "barcodes/testing/zxing_decode.h"

namespace {

using barcodes::testing::DecodedSymbol;
using barcodes::testing::DecodeImage;
using barcodes::testing::Fill;
using barcodes::testing::RasterOptions;
using barcodes::testing::RenderFill;
using barcodes::testing::Wide;

constexpr double kLineGap = 0.25;  // four hatch lines per module of 1 unit

// Generates the symbol with a module of 1 unit: the record is first sent to learn how many
// modules the text needs.
Fill GenerateWithUnitModules(LinearBarcodeInfo info) {
  info.width = 1;
  FreeBarcodeData(GenerateLinearBarcode(&info));
  char* modules = GenerateBarcodeString();
  if (modules == nullptr) return nullptr;
  info.width = static_cast<double>(std::strlen(modules));
  FreeBarcodeString(modules);
  return Fill(GenerateLinearBarcode(&info));
}

DecodedSymbol MarkAndRead(int32_t type, const std::string& text, int32_t hatching, bool quiet_zone,
                          bool invert) {
  InitBarcode();
  std::u16string wide = Wide(text);
  LinearBarcodeInfo info{};
  info.height = 30;
  info.type = type;
  info.DataString = wide.c_str();
  info.HatchingType = hatching;
  info.LineGap = kLineGap;
  info.PrintRatio = 3;
  info.QuietZone = quiet_zone;
  info.InvertImage = invert;
  Fill fill = GenerateWithUnitModules(info);
  if (fill == nullptr) return {};
  RasterOptions options;
  options.pixels_per_unit = 4;
  options.stroke_width = kLineGap;
  options.margin_pixels = 40;
  options.marks_are_light = invert;
  return DecodeImage(RenderFill(*fill, options), "Code128");
}

const char* const kTexts[] = {
    "Code 128", "12345678", "12345", "a12345b", "ab12", "123", "x", "AbC", "HELLO WORLD 2024",
    "0123456789012", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", "abc\x7f" "DEF", "9x", "A\x7f",
};

class Code128DecodeTest
    : public ::testing::TestWithParam<std::tuple<int32_t, int32_t, bool>> {};

TEST_P(Code128DecodeTest, DecoderReadsTheTextBack) {
  auto [type, hatching, quiet_zone] = GetParam();
  for (const char* text : kTexts) {
    DecodedSymbol decoded = MarkAndRead(type, text, hatching, quiet_zone, /*invert=*/false);
    EXPECT_TRUE(decoded.found) << "text \"" << text << "\"";
    EXPECT_EQ(decoded.bytes, text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TypesHatchesAndQuietZones, Code128DecodeTest,
    ::testing::Combine(::testing::Values(kBarcodeCode128Auto, kBarcodeCode128A, kBarcodeCode128B,
                                         kBarcodeCode128C),
                       ::testing::Values(kHatchHorizontal, kHatchVertical, kHatchHorizontalSerpentine,
                                         kHatchVerticalSerpentine, kHatchHelix),
                       ::testing::Bool()),
    [](const auto& info) {
      return "Type" + std::to_string(std::get<0>(info.param)) + "Hatch" +
             std::to_string(std::get<1>(info.param)) + (std::get<2>(info.param) ? "Quiet" : "Bare");
    });

TEST(Code128InvertedDecodeTest, InvertedSymbolWithItsQuietZoneReads) {
  for (int32_t type : {kBarcodeCode128Auto, kBarcodeCode128A, kBarcodeCode128B, kBarcodeCode128C}) {
    DecodedSymbol decoded = MarkAndRead(type, "Inverted 42", kHatchVertical, true, true);
    EXPECT_EQ(decoded.bytes, "Inverted 42") << type;
  }
}

// Texts of every printable character with runs of digits of every parity, short enough (at most
// 60 characters) that the whole text always fits.
std::string RandomText(std::mt19937* random) {
  std::uniform_int_distribution<int> length(1, 60), kind(0, 2), printable(32, 127), digit('0', '9'),
      run(1, 9);
  std::string text;
  const int target = length(*random);
  while (static_cast<int>(text.size()) < target) {
    if (kind(*random) == 0) {
      text.push_back(static_cast<char>(printable(*random)));
    } else {
      for (int n = run(*random); n > 0 && static_cast<int>(text.size()) < target; --n) {
        text.push_back(static_cast<char>(digit(*random)));
      }
    }
  }
  return text;
}

TEST(Code128RandomDecodeTest, RandomTextsReadBackInEveryCodeSetRule) {
  std::mt19937 random(128);
  for (int i = 0; i < 60; ++i) {
    std::string text = RandomText(&random);
    for (int32_t type : {kBarcodeCode128Auto, kBarcodeCode128A, kBarcodeCode128B, kBarcodeCode128C}) {
      EXPECT_EQ(MarkAndRead(type, text, kHatchHorizontal, false, false).bytes, text)
          << "type " << type << " text \"" << text << "\"";
    }
  }
}

TEST(Code128LimitDecodeTest, OverlongTextReadsAsItsLeadingPart) {
  std::string text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(MarkAndRead(kBarcodeCode128B, text, kHatchHorizontal, true, false).bytes, text.substr(0, 79));
  std::string digits = std::string(170, '5') + "tail";
  EXPECT_EQ(MarkAndRead(kBarcodeCode128C, digits, kHatchHorizontal, true, false).bytes, std::string(158, '5'));
}

}  // namespace
