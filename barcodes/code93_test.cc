#include "barcodes/code93.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

using testing::EncoderModules;
using testing::ModuleBits;
using testing::ZintModules;

constexpr std::string_view kStartStop = "AaAaAAAAa";  // 101011110

// Zint's Code 93 takes full ASCII through the same shift table and adds the same two check
// characters and termination bar, so both types compare with it unchanged, with one
// exception: zint draws "$", "%", "+" and "/" with their own symbols where this encoder
// draws the slash-shift pairs (see SlashShiftsDollarPercentPlusAndSlash). Zint takes at most
// 123 characters.
TEST(Code93, MatchesZint) {
  std::string controls;
  for (int c = 1; c < 32; ++c) controls.push_back(static_cast<char>(c));
  controls.push_back(127);
  const struct {
    int32_t type;
    std::string text;
  } cases[] = {
      {kBarcodeCode93, "ABC-1"},
      {kBarcodeCode93, "TEST 93."},
      {kBarcodeCode93, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {kBarcodeCode93FullAscii, "a1"},
      {kBarcodeCode93FullAscii, "Hello, World! {x} @`~"},
      {kBarcodeCode93FullAscii, "!\"#&'()*,:;<=>?@[\\]^_`{|}~"},
      {kBarcodeCode93FullAscii, "abcdefghijklmnopqrstuvwxyz"},
      {kBarcodeCode93FullAscii, controls},
  };
  for (const auto& c : cases) testing::ExpectMatchesZint(c.type, c.text, 0, BARCODE_CODE93);
}

TEST(Code93, NulFromAWideUnitIsDrawnAsPercentU) {
  // U+0100 keeps its low byte, NUL, which full ASCII writes as (%)U, as zint does.
  const auto modules = EncoderModules(kBarcodeCode93FullAscii, u"A\u0100B");
  ASSERT_TRUE(modules);
  EXPECT_EQ(ModuleBits(*modules, 0), ZintModules(BARCODE_CODE93, std::string("A\0B", 3)));
  EXPECT_FALSE(EncoderModules(kBarcodeCode93, u"A\u0100B"));
}

TEST(Code93, SlashShiftsDollarPercentPlusAndSlash) {
  // In both types "$" is drawn as the slash shift and D, as full ASCII writes it.
  const std::string slash_shift = "AAAaAaAAa";  // 111010110
  const std::string d = "AAaaAaAaa";            // 110010100
  for (int32_t type : {kBarcodeCode93, kBarcodeCode93FullAscii}) {
    const auto modules = EncoderModules(type, "$");
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->substr(9, 18), slash_shift + d);
    EXPECT_EQ(modules->size(), 9u * 6 + 1);
  }
  EXPECT_EQ(EncoderModules(kBarcodeCode93, "$%+/"), EncoderModules(kBarcodeCode93FullAscii, "$%+/"));
}

TEST(Code93, EndsWithStopPatternAndTerminationBar) {
  const auto modules = EncoderModules(kBarcodeCode93, "ABC-1");
  ASSERT_TRUE(modules);
  // Start, five characters, C, K, stop: nine modules each, then the bar.
  ASSERT_EQ(modules->size(), 9u * 9 + 1);
  EXPECT_EQ(modules->substr(0, 9), kStartStop);
  EXPECT_EQ(modules->substr(modules->size() - 10), std::string(kStartStop) + "A");
}

TEST(Code93, FullAsciiTextDrawsShiftedSymbols) {
  // a1 is the three symbols (+), A and 1: start, three symbols, C, K, stop and the bar.
  const auto shifted = EncoderModules(kBarcodeCode93FullAscii, "a1");
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->size(), 9u * 7 + 1);
  EXPECT_EQ(shifted->substr(9, 9), "AaaAAaaAa");  // 100110010, the plus shift
}

TEST(Code93, EmptyTextHoldsOnlyStartChecksAndStop) {
  // Both check characters of nothing are 0.
  const std::string zero = "AaaaAaAaa";  // 100010100
  EXPECT_EQ(EncoderModules(kBarcodeCode93, ""),
            std::string(kStartStop) + zero + zero + std::string(kStartStop) + "A");
}

TEST(Code93, EachTypeRefusesCharactersOutsideItsSet) {
  const struct {
    int32_t type;
    std::u16string text;
    bool accepted;
  } cases[] = {
      {kBarcodeCode93, u"abc", false},
      {kBarcodeCode93FullAscii, u"abc", true},
      {kBarcodeCode93, u"A!B", false},
      {kBarcodeCode93, u"A~B", false},  // the carriers of the shift symbols are not data
      {kBarcodeCode93FullAscii, u"~!@#", true},
      {kBarcodeCode93FullAscii, u"\u00e9", false},
      {kBarcodeCode93FullAscii, u"\u0080", false},
      {kBarcodeCode93FullAscii, u"\u0141", true},  // low byte "A"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(EncoderModules(c.type, c.text).has_value(), c.accepted);
  }
}

TEST(Code93, ExpandedTextMustFitTheWorkingBuffer) {
  // Every lower-case letter doubles; the expansion, two check characters and a terminator
  // must fit 3156 characters. (A type-2 text never grows beyond the settings' 3119.)
  const size_t fits = (kCode93BufferSize - 3) / 2;
  EXPECT_TRUE(EncoderModules(kBarcodeCode93FullAscii, std::string(fits, 'x')));
  EXPECT_FALSE(EncoderModules(kBarcodeCode93FullAscii, std::string(fits + 1, 'x')));
}

TEST(Code93, HatchedSymbolDecodes) {
  const struct {
    int32_t type;
    const char* text;
  } cases[] = {
      {kBarcodeCode93, "ABC-1"},
      {kBarcodeCode93, "CODE 93 $5.00 +/-%"},
      {kBarcodeCode93FullAscii, "a1"},
      {kBarcodeCode93FullAscii, "Full ASCII: {ok} @home"},
  };
  for (const auto& c : cases) testing::ExpectDecodesAs(c.type, c.text, 3.0, "Code93", c.text);
}

}  // namespace
}  // namespace barcodes
