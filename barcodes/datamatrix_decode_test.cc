// DataMatrix symbols drawn from their hatch geometry and read back by
// zxing-cpp: every size, every encodation mode, every hatching style.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/datamatrix.h"
#include "barcodes/datamatrix_encodation.h"
#include "barcodes/datamatrix_symbols.h"
#include "barcodes/module_hatcher.h"
#include "barcodes/settings.h"
#include "barcodes/testing/fill_data.h"
#include "barcodes/testing/fill_raster.h"
#include "barcodes/testing/zxing_decode.h"

namespace barcodes {
namespace {

using datamatrix::SizeRequest;

constexpr double kLineGap = 0.125;  // in modules
constexpr double kPixelsPerModule = 6;

struct Symbol {
  std::u16string text;
  int32_t matrix_size;
  int32_t hatching = kHatchHorizontal;
  int32_t format = kCodeFormatDefault;
};

// Rows of the symbol the encoder makes, quiet zone included.
int SymbolRows(const Symbol& s, bool expanding = true) {
  datamatrix::SymbolOptions options;
  options.format = s.format;
  options.request = {s.matrix_size, expanding};
  options.quiet_zone = true;
  const auto m = datamatrix::EncodeSymbol(s.text, options);
  return m ? m->rows : 0;
}

testing::DecodedSymbol Decode(const FillBufferInfo& fill) {
  testing::RasterOptions raster;
  raster.pixels_per_unit = kPixelsPerModule;
  raster.stroke_width = kLineGap * 1.6;  // a spot a little wider than the gap, as in marking
  raster.dot_size = 1.0;
  raster.margin_pixels = 24;
  return testing::DecodeImage(testing::RenderFill(fill, raster), "DataMatrix");
}

// Generates through the export with one unit per module, draws the hatch
// lines a little wider than their gap (or a module-sized dot) and decodes.
testing::DecodedSymbol GenerateAndDecode(const Symbol& s, bool expanding = true) {
  const int rows = SymbolRows(s, expanding);
  if (rows == 0) return {};
  InitBarcode();
  DataMatrixBarcodeInfo info{};
  info.height = rows;
  info.format = s.format;
  info.DataString = s.text.c_str();
  info.HatchingType = s.hatching;
  info.LineGap = kLineGap;
  info.MatrixSize = s.matrix_size;
  info.IsExpanding = expanding;
  info.QuietZone = true;
  const testing::Fill fill(GenerateDataMatrixBarcode(&info));
  if (!fill) return {};
  return Decode(*fill);
}

std::string Latin1(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) out.push_back(static_cast<char>(u));
  return out;
}

std::u16string Digits(size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(u'0' + (i * 7 + i / 3) % 10));
  return out;
}

TEST(DataMatrixDecode, EverySizeReadsBackInEveryStyle) {
  const int32_t styles[] = {kHatchHorizontal, kHatchVertical, kHatchHorizontalSerpentine,
                            kHatchVerticalSerpentine, kHatchHelix, kHatchDot};
  for (auto sizes : {datamatrix::SquareSizes(), datamatrix::RectangularSizes()}) {
    for (const datamatrix::SymbolSize& size : sizes) {
      // Digit pairs and two letters fill the symbol exactly.
      const std::u16string text = Digits(2 * static_cast<size_t>(size.data_codewords - 2)) + u"Ab";
      for (int32_t style : styles) {
        const Symbol s{text, (size.symbol_rows << 8) | size.symbol_cols, style};
        SCOPED_TRACE(std::to_string(size.symbol_rows) + "x" + std::to_string(size.symbol_cols) +
                     " style " + std::to_string(style));
        ASSERT_EQ(SymbolRows(s), size.symbol_rows + 2);
        const testing::DecodedSymbol decoded = GenerateAndDecode(s);
        ASSERT_TRUE(decoded.found);
        EXPECT_EQ(decoded.bytes, Latin1(text));
      }
    }
  }
}

std::u16string HighBytes() {
  std::u16string out;
  for (int c = 128; c < 256; ++c) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::u16string BinaryData() {
  std::u16string out;
  for (int i = 0; i < 300; ++i) out.push_back(static_cast<char16_t>(1 + (i * 97 + 13) % 255));
  return out;
}

TEST(DataMatrixDecode, EveryModeAndStyleReadsBack) {
  const std::u16string texts[] = {
      u"31415926535897932384626433832795",
      u"HELLO WORLD THE QUICK BROWN FOX 0123456789",
      u"the quick brown fox jumps over the lazy dog",
      u"ABC>DEF*GHI>JKL*MNO>PQR\rSTU VWX 123",
      u".-/:;.-/:;.-/:;.-/:;=?@[\\]^",
      HighBytes(),
      BinaryData(),
      u"Mixed: ABCDEFGH abcdefgh 12345678 <>*\r .-/: \u00c4\u00d6\u00dc\u00e4\u00f6\u00fc {|}~ end",
      u"ABCDEFGHIJ",
      u"ABCDEFGHIJK",
      u"",
  };
  const int32_t styles[] = {kHatchHorizontal, kHatchVertical, kHatchHorizontalSerpentine,
                            kHatchVerticalSerpentine, kHatchHelix, kHatchDot};
  for (const std::u16string& text : texts) {
    for (int32_t style : styles) {
      SCOPED_TRACE(Latin1(text) + " style " + std::to_string(style));
      const testing::DecodedSymbol decoded = GenerateAndDecode({text, kMatrix10x10, style});
      if (text.empty()) continue;  // an empty symbol need not be reported by a reader
      ASSERT_TRUE(decoded.found);
      EXPECT_EQ(decoded.bytes, Latin1(text));
    }
  }
}

// The end-of-data rules leave out unlatches only where the symbol ends the
// data; each text ends its last mode with zero to three characters left,
// and each is tried in every size up to a few larger than it needs.
TEST(DataMatrixDecode, ModeEndingsReadBackInLargerSymbols) {
  const std::u16string stems[] = {u"ABCDEFGHI", u"abcdefghi", u"ABC>DEF*GHI", u".-/:;.-/:;.-/"};
  const std::u16string tails[] = {u"", u"J", u"JK", u"j!", u"!j", u"!!", u"JKL", u"\u00e9",
                                  u"J\u00e9", u"12", u"\r*"};
  const int32_t requests[] = {kMatrix10x10, kMatrix16x16, kMatrix18x18, kMatrix20x20,
                              kMatrix8x18, kMatrix8x32, kMatrix12x26, kMatrix16x36};
  for (const std::u16string& stem : stems) {
    for (const std::u16string& tail : tails) {
      for (int32_t request : requests) {
        const std::u16string text = stem + tail;
        SCOPED_TRACE(Latin1(text) + " request " + std::to_string(request));
        const testing::DecodedSymbol decoded = GenerateAndDecode({text, request});
        ASSERT_TRUE(decoded.found);
        EXPECT_EQ(decoded.bytes, Latin1(text));
      }
    }
  }
}

TEST(DataMatrixDecode, CodeFormatsReadBack) {
  testing::DecodedSymbol macro = GenerateAndDecode({u"12345ABC", kMatrix10x10, kHatchHorizontal, kCodeFormatMacro05});
  ASSERT_TRUE(macro.found);
  EXPECT_EQ(macro.bytes, "[)>\x1e" "05\x1d" "12345ABC\x1e\x04");
  macro = GenerateAndDecode({u"12345ABC", kMatrix10x10, kHatchHorizontal, kCodeFormatMacro06});
  ASSERT_TRUE(macro.found);
  EXPECT_EQ(macro.bytes, "[)>\x1e" "06\x1d" "12345ABC\x1e\x04");
  // FNC1 in second place is an application indicator, not part of the text.
  const testing::DecodedSymbol industry =
      GenerateAndDecode({u"A123 ABCDEFGHIJKLMNOP", kMatrix10x10, kHatchHorizontal, kCodeFormatIndustry});
  ASSERT_TRUE(industry.found);
  EXPECT_EQ(industry.bytes, "A123 ABCDEFGHIJKLMNOP");
}

TEST(DataMatrixDecode, UnitsAbove255LeaveOnlyTheirEci) {
  const testing::DecodedSymbol decoded = GenerateAndDecode({u"ABC\u0100DEF\u4e20GH", kMatrix10x10});
  EXPECT_TRUE(decoded.found);
  EXPECT_EQ(decoded.bytes, "ABCDEFGH");
}

}  // namespace
}  // namespace barcodes

namespace barcodes {
namespace {

// Random texts from the alphabets each mode likes, in random sizes, formats
// and requests: whatever the modes and end rules make of them, a symbol must
// read back as its text, and a text that fits the largest symbol must get one
// when expanding is allowed.
TEST(DataMatrixDecode, RandomTextsReadBackOrGiveNoSymbol) {
  const std::u16string alphabets[] = {
      u"0123456789",
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ",
      u"abcdefghijklmnopqrstuvwxyz ",
      u"ABCXYZ0189 *>\r",
      u" !\"#$%&'()*+,-./:;<=>?@[\\]^",
      u"`{|}~\x7f\x01\x02\x1b\x1f\t\n",
      u"\u0080\u0081\u00a0\u00c4\u00e9\u00fe\u00ff",
      u"A1\u0100\u017e\u4e20\U0001f600\uffff",  // units above 255 leave only an ECI
  };
  std::vector<int32_t> requests;
  for (auto sizes : {datamatrix::SquareSizes(), datamatrix::RectangularSizes()}) {
    for (const datamatrix::SymbolSize& s : sizes) requests.push_back((s.symbol_rows << 8) | s.symbol_cols);
  }
  // Requests that name no size.
  for (int32_t odd : {0, (11 << 8) | 11, (12 << 8) | 30, (16 << 8) | 26, (200 << 8) | 200, -1})
    requests.push_back(odd);
  std::mt19937 random(20261222);
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    const size_t length = pick(5) == 0 ? pick(400) : pick(40);
    size_t alphabet = pick(8);
    for (size_t i = 0; i < length; ++i) {
      if (pick(6) == 0) alphabet = pick(8);  // runs of one alphabet, then a change
      text.push_back(alphabets[alphabet][pick(alphabets[alphabet].size())]);
    }
    Symbol s{text, requests[pick(requests.size())], kHatchDot, static_cast<int32_t>(pick(4))};
    const bool expanding = pick(2) == 0;
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(s.format) +
                 " request " + std::to_string(s.matrix_size) + (expanding ? " expanding" : "") +
                 " text " + Latin1(text));

    datamatrix::SymbolOptions options;
    options.format = s.format;
    options.request = {s.matrix_size, expanding};
    const bool made = datamatrix::EncodeSymbol(text, options).has_value();
    options.request = {kMatrix10x10, true};
    const bool industry_refuses = s.format == kCodeFormatIndustry && !text.empty() && text[0] >= 128;
    std::string expected;
    for (char16_t u : text) {
      if (u <= 255) expected.push_back(static_cast<char>(u));
    }
    // ECIs cost three or four codewords each; the longest texts may not fit.
    if (length < 100) {
      EXPECT_EQ(datamatrix::EncodeSymbol(text, options).has_value(), !industry_refuses);
    }
    if (!made || text.empty()) continue;

    const testing::DecodedSymbol decoded = GenerateAndDecode(s, expanding);
    ASSERT_TRUE(decoded.found);
    if (s.format == kCodeFormatMacro05) expected = "[)>\x1e" "05\x1d" + expected + "\x1e\x04";
    if (s.format == kCodeFormatMacro06) expected = "[)>\x1e" "06\x1d" + expected + "\x1e\x04";
    EXPECT_EQ(decoded.bytes, expected);
  }
}

// The look-ahead never prefers Base 256 (its ASCII count never exceeds
// Base 256's), so the field is checked on its own: handed to the symbol
// builder and the matrix hatcher, and read back.
TEST(DataMatrixDecode, Base256FieldsReadBack) {
  for (size_t length : {1, 40, 249, 250, 300}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 151 + 7) % 256);
    std::vector<uint8_t> data = {231};
    const std::vector<uint8_t> field = datamatrix::Base256Field(bytes, data.size() + 1);
    data.insert(data.end(), field.begin(), field.end());
    data.push_back(66);  // "A" in ASCII after the field
    const auto size = datamatrix::ChooseSymbol(static_cast<int>(data.size()), {kMatrix10x10, true});
    ASSERT_TRUE(size);
    std::unique_ptr<TwoDStringResult, decltype(&Free2DBarcodeStringResult)> matrix(
        datamatrix::NewStringResult(datamatrix::SymbolFromCodewords(data, *size, true)),
        Free2DBarcodeStringResult);
    BarcodeSettings settings;
    ResetSettings(&settings);
    settings.height = matrix->numrows;
    settings.line_gap = kLineGap;
    const testing::Fill fill(HatchModuleMatrix(*matrix, &settings));
    ASSERT_TRUE(fill);
    const testing::DecodedSymbol decoded = Decode(*fill);
    ASSERT_TRUE(decoded.found);
    EXPECT_EQ(decoded.bytes, std::string(bytes.begin(), bytes.end()) + "A");
  }
}

}  // namespace
}  // namespace barcodes
