#include "barcodes/code39.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

using testing::EncoderModules;
using testing::ExpectDecodesAs;
using testing::ExpectMatchesZint;
using testing::ExpectQuietZonesOfTenModules;

// Zint draws Code 39 with wide elements of two modules and no check character (its default,
// option_2 = 0), with the same narrow gap between characters.
constexpr int kZintWide = 2;

TEST(Code39, MatchesZint) {
  for (const char* text : {"A12", "0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "-. $/+%", "W/"}) {
    ExpectMatchesZint(kBarcodeCode39, text, kZintWide, BARCODE_CODE39);
  }
}

TEST(Code39, WrapsTextInStartStopWithNarrowGaps) {
  // *A12*: five nine-element characters and four one-element gaps, nothing else.
  const auto modules = EncoderModules(kBarcodeCode39, "A12");
  ASSERT_TRUE(modules);
  ASSERT_EQ(modules->size(), 5u * 9 + 4);
  const std::string star = modules->substr(0, 9);
  EXPECT_EQ(star, "AbAaBaBaA");  // 010010100
  EXPECT_EQ(modules->substr(modules->size() - 9), star);
  for (size_t gap = 9; gap < modules->size(); gap += 10) EXPECT_EQ((*modules)[gap], 'a');
}

TEST(Code39, StarInsideTextIsAnOrdinaryCharacter) {
  const auto modules = EncoderModules(kBarcodeCode39, "*");
  ASSERT_TRUE(modules);
  EXPECT_EQ(*modules, "AbAaBaBaA" "a" "AbAaBaBaA" "a" "AbAaBaBaA");
}

TEST(Code39, EmptyTextIsStartAndStopAlone) {
  EXPECT_EQ(EncoderModules(kBarcodeCode39, ""), "AbAaBaBaA" "a" "AbAaBaBaA");
}

TEST(Code39, QuietZoneAddsTenSpacesAtEachEnd) {
  ExpectQuietZonesOfTenModules(kBarcodeCode39, "A12");
}

TEST(Code39, RefusesCharactersOutsideItsSet) {
  for (const char* text : {"a12", "A_B", "A,B", "\x80", "A\tB"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(EncoderModules(kBarcodeCode39, text));
  }
  // A NUL from a wide character whose low byte is zero is not a Code 39 character.
  EXPECT_FALSE(EncoderModules(kBarcodeCode39, u"A\u0100B"));
}

TEST(Code39, WideCharactersKeepTheirLowByte) {
  EXPECT_EQ(EncoderModules(kBarcodeCode39, u"\u0141"), EncoderModules(kBarcodeCode39, "A"));
}

TEST(Code39, WrappedTextIsLimitedTo3116Characters) {
  EXPECT_TRUE(EncoderModules(kBarcodeCode39, std::string(kCode39MaxWrappedText - 2, '1')));
  EXPECT_FALSE(EncoderModules(kBarcodeCode39, std::string(kCode39MaxWrappedText - 1, '1')));
}

TEST(Code39, HatchedSymbolDecodes) {
  const struct {
    const char* text;
    double print_ratio;
  } cases[] = {{"A12", 3.0}, {"CODE 39-$/+%.", 2.5}, {"0123456789", 2.0}};
  for (const auto& c : cases) {
    ExpectDecodesAs(kBarcodeCode39, c.text, c.print_ratio, "Code39", c.text);
  }
}

}  // namespace
}  // namespace barcodes
