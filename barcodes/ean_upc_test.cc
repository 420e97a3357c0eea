/*
 * Checks EAN and UPC encoding in three ways: against zint's modules, against fixed digits, lengths
 * and module strings, and by having zxing read a hatched symbol back. Most tests are tables of
 * type number, text and expected result, run in a loop through helpers that take the type number,
 * so the choice of family member is exercised along with the drawing. A refused text shows up as
 * an empty result. The tests share no state and can run in any order.
 */
#include "barcodes/ean_upc.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

using testing::EncoderModules;

constexpr int kZintAddOnGap = 8;  // zint's option_2 for EAN and UPC-E: the add-on gap

// Zint gets the same main data without check digit and the add-on after "+", with its
// add-on gap set to eight modules. Its UPC-A allows no gap below nine, so UPC-A is compared
// with zint's EAN-13 of the data with a leading 0, which is the same symbol.
TEST(EanUpc, MatchesZint) {
  // The UPC-E rows end in 0, 1, 3, 4, 5 and 6, so they reach every way the last digit steers the
  // expansion, and they use both number systems. The two-digit add-ons leave remainders 0, 1 and 3
  // modulo 4, which select different parities. UPC-A without an add-on has no gap to set, so those
  // rows go to zint's own UPC-A.
  const struct {
    int32_t type;
    const char* text;
    int zint_symbology;
    const char* zint_data;
  } cases[] = {
      {kBarcodeEan13, "400638133393", BARCODE_EANX, "400638133393"},
      {kBarcodeEan13, "590123412345", BARCODE_EANX, "590123412345"},
      {kBarcodeEan13AddOn2, "40063813339312", BARCODE_EANX, "400638133393+12"},
      {kBarcodeEan13AddOn2, "40063813339399", BARCODE_EANX, "400638133393+99"},
      {kBarcodeEan13AddOn5, "40063813339352495", BARCODE_EANX, "400638133393+52495"},
      {kBarcodeEan8, "9638507", BARCODE_EANX, "9638507"},
      {kBarcodeEan8AddOn2, "963850705", BARCODE_EANX, "9638507+05"},
      {kBarcodeEan8AddOn5, "963850790000", BARCODE_EANX, "9638507+90000"},
      {kBarcodeUpcA, "03600029145", BARCODE_UPCA, "03600029145"},
      {kBarcodeUpcA, "72527270270", BARCODE_UPCA, "72527270270"},
      {kBarcodeUpcAAddOn2, "0360002914531", BARCODE_EANX, "003600029145+31"},
      {kBarcodeUpcAAddOn5, "0360002914512345", BARCODE_EANX, "003600029145+12345"},
      {kBarcodeUpcE, "0425261", BARCODE_UPCE, "0425261"},
      {kBarcodeUpcE, "1234565", BARCODE_UPCE, "1234565"},
      {kBarcodeUpcE, "0123453", BARCODE_UPCE, "0123453"},
      {kBarcodeUpcE, "0654324", BARCODE_UPCE, "0654324"},
      {kBarcodeUpcE, "1987650", BARCODE_UPCE, "1987650"},
      {kBarcodeUpcEAddOn2, "042526112", BARCODE_UPCE, "0425261+12"},
      {kBarcodeUpcEAddOn5, "104252677777", BARCODE_UPCE, "1042526+77777"},
  };
  for (const auto& c : cases) {
    testing::ExpectMatchesZint(c.type, c.text, 0, c.zint_symbology, c.zint_data, kZintAddOnGap);
  }
}

TEST(EanUpc, CheckDigitsAndUpcEExpansion) {
  // From the right, the weights 3, 1, 3, ... give 9+9+9+3+9+1+24+3+18+0+0+4 = 89, and 1 more
  // reaches the next multiple of ten.
  EXPECT_EQ(EanCheckDigit("400638133393"), 1);
  EXPECT_EQ(EanCheckDigit("036000291452"), 2);  // UPC-A 03600029145 with its leading 0
  EXPECT_EQ(EanCheckDigit("9638507"), 4);
  // The last UPC-E digit says where the zeros go. In 0425261 the final 1 moves behind 42, four
  // zeros follow, then 526. A final 3 or 4 keeps three or four digits in front of five zeros, and
  // a final 9 stays at the end after four zeros.
  const struct {
    const char* upce;
    const char* upca;
  } expansions[] = {
      {"0425261", "04210000526"}, {"0123453", "01230000045"},
      {"0123404", "01234000000"}, {"1987650", "19800000765"},
      {"0123459", "01234500009"},
  };
  for (const auto& e : expansions) EXPECT_EQ(ExpandUpcE(e.upce), e.upca) << e.upce;
  // A UPC-E check digit is computed over the expanded form, not over the seven digits given:
  // 04210000526 sums to 46, hence 4.
  EXPECT_EQ(EanCheckDigit(ExpandUpcE("0425261")), 4);
}

TEST(EanUpc, UpcADrawsAsEan13WithLeadingZero) {
  EXPECT_EQ(EncoderModules(kBarcodeUpcA, "03600029145"),
            EncoderModules(kBarcodeEan13, "003600029145"));
}

TEST(EanUpc, LengthsAndQuietZones) {
  // An EAN-13 has 3 + 42 + 5 + 42 + 3 = 95 modules, an EAN-8 3 + 28 + 5 + 28 + 3 = 67 and a UPC-E
  // 3 + 42 + 6 = 51. An add-on brings the gap of 8, a guard of 4, 7 per digit and 2 between
  // digits: 28 for two digits, 55 for five.
  const struct {
    int32_t type;
    const char* text;
    size_t modules;
    size_t left_quiet;
    size_t right_quiet;
  } cases[] = {
      {kBarcodeEan13, "400638133393", 95, 11, 7},
      {kBarcodeEan13AddOn2, "40063813339312", 95 + 28, 11, 7},
      {kBarcodeEan13AddOn5, "40063813339352495", 95 + 55, 11, 7},
      {kBarcodeEan8, "9638507", 67, 7, 7},
      {kBarcodeEan8AddOn5, "963850752495", 67 + 55, 7, 7},
      {kBarcodeUpcA, "03600029145", 95, 9, 9},
      {kBarcodeUpcAAddOn2, "0360002914512", 95 + 28, 9, 9},
      {kBarcodeUpcE, "0425261", 51, 9, 7},
      {kBarcodeUpcEAddOn5, "042526152495", 51 + 55, 9, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto plain = EncoderModules(c.type, c.text);
    const auto quiet = EncoderModules(c.type, c.text, /*quiet_zone=*/true);
    ASSERT_TRUE(plain && quiet);
    EXPECT_EQ(plain->size(), c.modules);
    // The quiet zone may only add light modules at the two ends; the symbol between them has to
    // stay the same.
    EXPECT_EQ(*quiet, std::string(c.left_quiet, 'a') + *plain + std::string(c.right_quiet, 'a'));
  }
}

TEST(EanUpc, AddOnFollowsEightLightModules) {
  const auto modules = EncoderModules(kBarcodeEan13AddOn2, "40063813339312");
  // The substring compared below starts at 92 because the main symbol's 95 modules end with a
  // three-module guard.
  ASSERT_TRUE(modules);
  // The main symbol's end guard, eight spaces, the add-on start guard 1011, then 1 and 2 in
  // set A (parity 00, as 12 mod 4 is 0) with the delineator 01 between them.
  EXPECT_EQ(modules->substr(92), "AaA" "aaaaaaaa" "AaAA" "aaAAaaA" "aA" "aaAaaAA");
}

TEST(EanUpc, RefusesWrongLengthsNonDigitsAndUpcENumberSystems) {
  // The length must match main digits plus add-on exactly. An EAN-13 text with its check digit has
  // 13 digits, which fits neither the plain type (12) nor the two-digit add-on (14). The UPC-E
  // rows starting with 2 or 9 have the right length and fail on the number system alone.
  const struct {
    int32_t type;
    const char* text;
  } cases[] = {
      {kBarcodeEan13, "4006381333931"},  // with its own check digit
      {kBarcodeEan13, "40063813339"},
      {kBarcodeEan13, ""},
      {kBarcodeEan13, "40063813339X"},
      {kBarcodeEan13, "4006381333 3"},
      {kBarcodeEan13AddOn2, "400638133393"},
      {kBarcodeEan13AddOn2, "4006381333931"},
      {kBarcodeEan13AddOn5, "4006381333931234"},
      {kBarcodeEan8, "96385074"},
      {kBarcodeEan8AddOn2, "96385071-"},
      {kBarcodeUpcA, "036000291452"},
      {kBarcodeUpcAAddOn5, "036000291451234"},
      {kBarcodeUpcE, "2425261"},
      {kBarcodeUpcE, "9425261"},
      {kBarcodeUpcE, "425261"},
      {kBarcodeUpcEAddOn2, "242526112"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(EncoderModules(c.type, c.text));
  }
  // Narrowing turns the last unit into a NUL character without ending the text, so the length is
  // still seven and the digit check has to refuse it.
  EXPECT_FALSE(EncoderModules(kBarcodeEan8, u"963850\u0100"));  // low byte NUL
}

TEST(EanUpc, HatchedSymbolDecodes) {
  // zxing reads the main symbol with its check digit (UPC-E in its 8-digit form), then,
  // after a space, the add-on.
  const struct {
    int32_t type;
    const char* text;
    const char* formats;
    const char* data;
  } cases[] = {
      {kBarcodeEan13, "400638133393", "EAN-13", "4006381333931"},
      {kBarcodeEan13AddOn2, "40063813339312", "EAN-13", "4006381333931 12"},
      {kBarcodeEan13AddOn5, "40063813339352495", "EAN-13", "4006381333931 52495"},
      {kBarcodeEan8, "9638507", "EAN-8", "96385074"},
      {kBarcodeEan8AddOn2, "963850712", "EAN-8", "96385074 12"},
      {kBarcodeEan8AddOn5, "963850790000", "EAN-8", "96385074 90000"},
      {kBarcodeUpcA, "03600029145", "UPC-A", "036000291452"},
      {kBarcodeUpcAAddOn2, "0360002914531", "UPC-A", "036000291452 31"},
      {kBarcodeUpcAAddOn5, "0360002914552495", "UPC-A", "036000291452 52495"},
      {kBarcodeUpcE, "0425261", "UPC-E", "04252614"},
      {kBarcodeUpcE, "1234565", "UPC-E", "12345656"},
      {kBarcodeUpcEAddOn2, "042526107", "UPC-E", "04252614 07"},
      {kBarcodeUpcEAddOn5, "123456500001", "UPC-E", "12345656 00001"},
  };
  for (const auto& c : cases) {
    // The optional is dereferenced unchecked because every type in the table belongs to the
    // family; a new row must keep to that.
    const bool add_on = EanUpcMemberForType(c.type)->add_on_digits > 0;
    testing::ExpectDecodesAs(c.type, c.text, 3.0, c.formats, c.data, add_on);
  }
}

}  // namespace
}  // namespace barcodes
