#include "barcodes/msi.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

using testing::EncoderModules;
using testing::ExpectMatchesZint;
using testing::ExpectQuietZonesOfTenModules;

// Zint's MSI with option_2 = 1 adds the single modulo-10 check digit, with the same start
// ("110") and stop ("1001") patterns. zxing-cpp does not read MSI; this comparison and the
// check-digit test carry it.
constexpr int kZintModulo10 = 1;

TEST(Msi, MatchesZint) {
  for (const char* text : {"1234", "0", "9", "9876543210", "80523", "000000000000000000000000"}) {
    ExpectMatchesZint(kBarcodeMsi, text, 0, BARCODE_MSI_PLESSEY, kZintModulo10);
  }
}

// The check digit the way MSI's description gives it: the digits at odd positions from the
// right, read as one number, doubled; the digits of that product and the remaining digits
// summed.
int MsiCheckDigitByDoubledNumber(const std::string& digits) {
  std::string odd, even;
  for (size_t i = 0; i < digits.size(); ++i) {
    ((digits.size() - i) % 2 == 1 ? odd : even).push_back(digits[i]);
  }
  std::string doubled;
  int carry = 0;
  for (size_t i = odd.size(); i-- > 0;) {
    const int d = 2 * (odd[i] - '0') + carry;
    doubled.insert(doubled.begin(), static_cast<char>('0' + d % 10));
    carry = d / 10;
  }
  if (carry) doubled.insert(doubled.begin(), '1');
  int sum = 0;
  for (char c : doubled + even) sum += c - '0';
  return (10 - sum % 10) % 10;
}

TEST(Msi, CheckDigit) {
  EXPECT_EQ(MsiCheckDigit("1234"), 4);
  EXPECT_EQ(MsiCheckDigit(""), 0);
  for (const std::string digits : {"1234", "80523", "999999999999999999999999999999",
                                   "123456789012345678901234567890", "5", "55"}) {
    EXPECT_EQ(MsiCheckDigit(digits), MsiCheckDigitByDoubledNumber(digits)) << digits;
  }
}

TEST(Msi, EmptyTextIsCheckDigitZeroBetweenStartAndStop) {
  EXPECT_EQ(EncoderModules(kBarcodeMsi, ""), "AAa" "AaaAaaAaaAaa" "AaaA");
}

TEST(Msi, QuietZoneAddsTenSpacesAtEachEnd) {
  ExpectQuietZonesOfTenModules(kBarcodeMsi, "1234");
}

TEST(Msi, RefusesNonDigits) {
  for (const char* text : {"12a4", "-1", " ", "1.5"}) EXPECT_FALSE(EncoderModules(kBarcodeMsi, text)) << text;
  EXPECT_FALSE(EncoderModules(kBarcodeMsi, u"1\u0100"));
}

}  // namespace
}  // namespace barcodes
