// Size choice, padding, error correction and placement, checked against the
// sizes' tables and against zint's symbols for texts both encode alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zint.h>

#include <memory>
#include <string>

#include "barcodes/datamatrix.h"
#include "barcodes/datamatrix_encodation.h"
#include "barcodes/datamatrix_reed_solomon.h"
#include "barcodes/datamatrix_symbols.h"
#include "barcodes/encoders.h"
#include "barcodes/settings.h"

namespace barcodes::datamatrix {
namespace {

using ::testing::ElementsAre;

SizeRequest Request(int rows, int cols, bool expanding = false) { return {(rows << 8) | cols, expanding}; }

std::string Dims(const std::optional<SymbolSize>& s) {
  return s ? std::to_string(s->symbol_rows) + "x" + std::to_string(s->symbol_cols) : "none";
}

TEST(DataMatrixSize, ChoiceFollowsRequestAndExpanding) {
  struct Case {
    int codewords;
    SizeRequest request;
    const char* expected;
  };
  const Case cases[] = {
      {3, Request(10, 10), "10x10"},
      {4, Request(10, 10), "none"},           // does not fit, no expanding
      {4, Request(10, 10, true), "12x12"},    // smallest square that holds it
      {3, Request(12, 12), "12x12"},          // a larger request is honoured
      {3, Request(11, 11), "none"},           // not a size
      {3, Request(11, 11, true), "none"},
      {50, Request(8, 18), "none"},           // too much for any rectangle
      {50, Request(8, 18, true), "32x32"},
      {50, Request(16, 48, true), "32x32"},   // the rectangle is dropped, not widened
      {5, Request(8, 18), "8x18"},
      {6, Request(8, 18, true), "8x32"},
      {6, Request(16, 36), "16x36"},
      {12, Request(8, 32, true), "12x26"},    // the request is too small for the data
      {8, Request(12, 26), "12x26"},          // taller but narrower than 8x32: it holds the data
      {6, Request(12, 30), "none"},           // not a size
      {1558, Request(144, 144), "144x144"},
      {1559, Request(144, 144, true), "none"},
      {0, Request(0, 0, true), "10x10"},
      {3, {-1, true}, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dims(ChooseSymbol(c.codewords, c.request)), c.expected)
        << c.codewords << " codewords, request " << c.request.rows() << "x" << c.request.cols()
        << (c.request.expanding ? " expanding" : "");
  }
}

TEST(DataMatrixSize, TablesDescribeConsistentSymbols) {
  for (auto sizes : {SquareSizes(), RectangularSizes()}) {
    for (const SymbolSize& s : sizes) {
      SCOPED_TRACE(Dims(s));
      EXPECT_EQ(s.mapping_rows % s.region_rows(), 0);
      EXPECT_EQ(s.mapping_cols % s.region_cols(), 0);
      EXPECT_EQ(s.ecc_codewords % s.rs_blocks, 0);
      // Every module of the mapping matrix holds a bit, bar the fixed corner.
      const int modules = s.mapping_rows * s.mapping_cols;
      EXPECT_GE(modules, 8 * s.total_codewords());
      EXPECT_LE(modules, 8 * s.total_codewords() + 4);
    }
  }
}

TEST(DataMatrixPadding, PadsAreRandomisedByPosition) {
  std::vector<uint8_t> data = {142, 164, 186};
  PadCodewords(data, 8);
  // Position 5: 129 + (149 * 5) % 253 + 1 = 369, less 254.
  EXPECT_THAT(data, ElementsAre(142, 164, 186, 129, 115, 11, 161, 56));
}

TEST(DataMatrixReedSolomon, KnownBlock) {
  // The worked example of the standard: "123456" in a 10 x 10 symbol.
  const uint8_t data[] = {142, 164, 186};
  EXPECT_THAT(BlockErrorCorrection(data, 5), ElementsAre(114, 25, 5, 88, 102));
}

// zint's symbol as '1'/'0' rows, for a size given by zint's option_2.
std::string ZintSymbol(const std::string& data, int option_2) {
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  symbol->symbology = BARCODE_DATAMATRIX;
  symbol->option_2 = option_2;
  if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size())) >= ZINT_ERROR)
    return "";
  std::string bits;
  for (int r = 0; r < symbol->rows; ++r) {
    for (int c = 0; c < symbol->width; ++c)
      bits.push_back((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1 ? '1' : '0');
  }
  return bits;
}

std::string OurSymbol(const std::u16string& text, SizeRequest request) {
  SymbolOptions options;
  options.request = request;
  const std::optional<ModuleMatrix> m = EncodeSymbol(text, options);
  if (!m) return "";
  std::string bits;
  for (uint8_t d : m->dark) bits.push_back(d ? '1' : '0');
  return bits;
}

TEST(DataMatrixSymbol, EverySizeMatchesZintForDigits) {
  // zint numbers the squares 1 to 24 and then the six rectangles.
  int zint_size = 1;
  for (auto sizes : {SquareSizes(), RectangularSizes()}) {
    for (const SymbolSize& s : sizes) {
      // Digit pairs for all but one data codeword, and for half of them, so
      // the first pad and the randomised ones show too.
      for (int pairs : {s.data_codewords - 1, s.data_codewords / 2}) {
        SCOPED_TRACE(Dims(s) + " with " + std::to_string(pairs) + " digit pairs");
        std::string digits;
        for (int i = 0; i < 2 * pairs; ++i) digits.push_back(static_cast<char>('0' + (i * 7 + i / 3) % 10));
        const std::u16string text(digits.begin(), digits.end());
        const std::string ours = OurSymbol(text, Request(s.symbol_rows, s.symbol_cols));
        ASSERT_EQ(ours.size(), static_cast<size_t>(s.symbol_rows * s.symbol_cols));
        EXPECT_EQ(ours, ZintSymbol(digits, zint_size));
      }
      ++zint_size;
    }
  }
}

TEST(DataMatrixSymbol, LongestTextsThroughTheSettings) {
  BarcodeSettings settings;
  ResetSettings(&settings);
  settings.matrix_size = (10 << 8) | 10;
  settings.is_expanding = true;
  const std::u16string digits(kMaxDataMatrixText, u'7');
  StoreDataString(&settings, digits.c_str(), kMaxDataMatrixText);
  std::unique_ptr<TwoDStringResult, decltype(&Free2DBarcodeStringResult)> result(
      EncodeDataMatrix(settings), Free2DBarcodeStringResult);
  ASSERT_NE(result->cells, nullptr);
  EXPECT_EQ(result->numrows, 144);
  // The same length of letters that take two codewords each does not fit.
  const std::u16string wide(kMaxDataMatrixText, u'\u00e9');
  StoreDataString(&settings, wide.c_str(), kMaxDataMatrixText);
  result.reset(EncodeDataMatrix(settings));
  EXPECT_EQ(result->cells, nullptr);
}

TEST(DataMatrixSymbol, QuietZoneSurroundsTheSymbol) {
  BarcodeSettings settings;
  ResetSettings(&settings);
  StoreDataString(&settings, u"123456", 6);
  settings.matrix_size = (10 << 8) | 10;
  settings.quiet_zone = true;
  std::unique_ptr<TwoDStringResult, decltype(&Free2DBarcodeStringResult)> result(
      EncodeDataMatrix(settings), Free2DBarcodeStringResult);
  ASSERT_NE(result->cells, nullptr);
  ASSERT_EQ(result->numrows, 12);
  ASSERT_EQ(result->numcols, 12);
  const std::string cells(result->cells);
  ASSERT_EQ(cells.size(), 144u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(cells[i], 'a');
    EXPECT_EQ(cells[11 * 12 + i], 'a');
    EXPECT_EQ(cells[i * 12], 'a');
    EXPECT_EQ(cells[i * 12 + 11], 'a');
  }
  // Inside: the finder's solid left line and the clock line on top.
  EXPECT_EQ(cells.substr(13, 10), "AaAaAaAaAa");
  EXPECT_EQ(cells.substr(10 * 12 + 1, 10), "AAAAAAAAAA");

  settings.quiet_zone = false;
  result.reset(EncodeDataMatrix(settings));
  EXPECT_EQ(result->numrows, 10);
  EXPECT_EQ(std::string(result->cells).size(), 100u);
}

TEST(DataMatrixSymbol, NoSymbolIsAnEmptyRecord) {
  BarcodeSettings settings;
  ResetSettings(&settings);
  StoreDataString(&settings, u"ABCD", 4);
  settings.matrix_size = (10 << 8) | 10;
  std::unique_ptr<TwoDStringResult, decltype(&Free2DBarcodeStringResult)> result(
      EncodeDataMatrix(settings), Free2DBarcodeStringResult);
  EXPECT_EQ(result->cells, nullptr);
  settings.is_expanding = true;
  result.reset(EncodeDataMatrix(settings));
  ASSERT_NE(result->cells, nullptr);
  EXPECT_EQ(result->numrows, 12);
}

}  // namespace
}  // namespace barcodes::datamatrix
