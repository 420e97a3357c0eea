#include "barcodes/code11.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

using testing::EncoderModules;
using testing::ExpectMatchesZint;
using testing::ExpectQuietZonesOfTenModules;

// Zint draws Code 11 with wide elements of two modules. Its check digits are an option:
// option_2 = 1 adds C alone, 0 adds C and K. This encoder adds K once the text with C has 11
// characters, so texts of up to nine characters compare with option 1 and longer ones with 0.
// zxing-cpp does not read Code 11; this comparison carries it.
constexpr int kZintWide = 2;
constexpr int kZintCheckCOnly = 1;
constexpr int kZintCheckCAndK = 0;

TEST(Code11, MatchesZint) {
  for (const char* text : {"123-45", "0", "50", "-", "0123456789", "123456789", "1-2-3-4-5-6-7"}) {
    const int checks = std::string(text).size() >= 10 ? kZintCheckCAndK : kZintCheckCOnly;
    ExpectMatchesZint(kBarcodeCode11, text, kZintWide, BARCODE_CODE11, checks);
  }
}

TEST(Code11, CheckCharacters) {
  EXPECT_EQ(Code11CheckCharacter("123-45", 10), '5');
  EXPECT_EQ(Code11CheckCharacter("50", 10), '-');  // 0 x 1 + 5 x 2 = 10
  // The weights start again at 1 after 10 (C) or 9 (K): eleven 1s weigh 1..10, 1.
  EXPECT_EQ(Code11CheckCharacter("11111111111", 10), '1');  // 56 mod 11
  EXPECT_EQ(Code11CheckCharacter("1111111111", 9), '2');    // 46 mod 11
}

// Start, the characters, stop: six elements for every character but the stop, which has
// five.
size_t Code11Elements(size_t characters) { return 6 * (characters + 1) + 5; }

TEST(Code11, SecondCheckCharacterFromElevenCharactersWithC) {
  const struct {
    const char* text;
    size_t check_characters;
  } cases[] = {{"", 1}, {"123-45", 1}, {"123456789", 1}, {"0123456789", 2}, {"12345678901", 2}};
  for (const auto& c : cases) {
    const auto modules = EncoderModules(kBarcodeCode11, c.text);
    ASSERT_TRUE(modules) << c.text;
    EXPECT_EQ(modules->size(), Code11Elements(std::string(c.text).size() + c.check_characters))
        << c.text;
  }
}

TEST(Code11, DashCheckCharacterIsDrawnAsDash) {
  // 50 gets the check value 10: start, 5, 0, then the pattern of "-" (00100) and its gap.
  const auto fifty = EncoderModules(kBarcodeCode11, "50");
  ASSERT_TRUE(fifty);
  EXPECT_EQ(fifty->substr(18, 6), "AaBaAa");
}

TEST(Code11, QuietZoneAddsTenSpacesAtEachEnd) {
  ExpectQuietZonesOfTenModules(kBarcodeCode11, "123-45");
}

TEST(Code11, RefusesCharactersOtherThanDigitsAndDash) {
  for (const char* text : {"12a", "+1", "1 2", "1.2"}) EXPECT_FALSE(EncoderModules(kBarcodeCode11, text)) << text;
}

}  // namespace
}  // namespace barcodes
