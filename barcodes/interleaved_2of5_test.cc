#include "barcodes/interleaved_2of5.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

using testing::EncoderModules;
using testing::ExpectDecodesAs;
using testing::ExpectMatchesZint;

// Zint draws interleaved 2 of 5 with wide elements of three modules, pads an odd count with
// a leading 0 and adds no check digit (option_2 = 0), as this encoder does.
constexpr int kZintWide = 3;

TEST(Interleaved2of5, MatchesZint) {
  for (const char* text : {"123", "0123", "12345670", "0", "98765432109876543210"}) {
    ExpectMatchesZint(kBarcodeInterleaved2of5, text, kZintWide, BARCODE_C25INTER);
  }
}

TEST(Interleaved2of5, OddCountGetsLeadingZero) {
  EXPECT_EQ(EncoderModules(kBarcodeInterleaved2of5, "123"),
            EncoderModules(kBarcodeInterleaved2of5, "0123"));
}

TEST(Interleaved2of5, PairInterleavesBarsAndSpaces) {
  // 01: bars of 0 (NNWWN), spaces of 1 (WNNNW), between start (NNNN) and stop (WNN).
  EXPECT_EQ(EncoderModules(kBarcodeInterleaved2of5, "01"), "AaAa" "AbAaBaBaAb" "BaA");
}

TEST(Interleaved2of5, EmptyTextIsStartAndStopAlone) {
  EXPECT_EQ(EncoderModules(kBarcodeInterleaved2of5, ""), "AaAa" "BaA");
  EXPECT_EQ(EncoderModules(kBarcodeInterleaved2of5, "", /*quiet_zone=*/true),
            std::string(10, 'a') + "AaAa" "BaA" + std::string(10, 'a'));
}

TEST(Interleaved2of5, RefusesNonDigits) {
  for (const char* text : {"12a4", "-12", "1 2"}) {
    EXPECT_FALSE(EncoderModules(kBarcodeInterleaved2of5, text)) << text;
  }
}

TEST(Interleaved2of5, HatchedSymbolDecodes) {
  // zxing's reader wants at least six digits.
  const struct {
    const char* text;
    double print_ratio;
  } cases[] = {{"123456", 3.0}, {"12345670", 2.5}, {"00998877665544332211", 2.2}};
  for (const auto& c : cases) {
    ExpectDecodesAs(kBarcodeInterleaved2of5, c.text, c.print_ratio, "ITF", c.text);
  }
}

}  // namespace
}  // namespace barcodes
