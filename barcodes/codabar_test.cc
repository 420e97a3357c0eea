#include "barcodes/codabar.h"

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

// Zint draws Codabar with wide elements of two modules and no check character (option_2 =
// 0). It insists on start and stop characters A to D, so only such texts are compared, and
// it counts a light module after the stop character, which ZintModules drops.
constexpr int kZintWide = 2;

TEST(Codabar, MatchesZint) {
  for (const char* text : {"A123B", "C-$:/.+D", "A0123456789D", "D0B"}) {
    ExpectMatchesZint(kBarcodeCodabar, text, kZintWide, BARCODE_CODABAR);
  }
}

TEST(Codabar, StartAndStopAreOptionalAndNeverAdded) {
  // A123B is A, 123 and B side by side with a narrow gap between: nothing is added to 123.
  const auto digits = EncoderModules(kBarcodeCodabar, "123");
  const auto start = EncoderModules(kBarcodeCodabar, "A");
  const auto stop = EncoderModules(kBarcodeCodabar, "B");
  ASSERT_TRUE(digits && start && stop);
  EXPECT_EQ(digits->size(), 3u * 7 + 2);
  EXPECT_EQ(EncoderModules(kBarcodeCodabar, "A123B"), *start + "a" + *digits + "a" + *stop);
  EXPECT_EQ(EncoderModules(kBarcodeCodabar, "A123"), *start + "a" + *digits);
}

TEST(Codabar, OtherNamesOfStartStopUseTheirPatterns) {
  EXPECT_EQ(EncoderModules(kBarcodeCodabar, "T123N"), EncoderModules(kBarcodeCodabar, "A123B"));
  EXPECT_EQ(EncoderModules(kBarcodeCodabar, "*0E"), EncoderModules(kBarcodeCodabar, "C0D"));
}

TEST(Codabar, QuietZoneAddsTenSpacesAtEachEnd) {
  ExpectQuietZonesOfTenModules(kBarcodeCodabar, "A1B");
}

TEST(Codabar, RefusesMisplacedStartStopAndForeignCharacters) {
  for (const char* text : {"", "1A23", "A1B2C", "a123b", "12 3", "A12F", "1*2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(EncoderModules(kBarcodeCodabar, text));
  }
  EXPECT_FALSE(EncoderModules(kBarcodeCodabar, u"1\u01002"));
}

TEST(Codabar, TextIsLimitedTo3116Characters) {
  EXPECT_TRUE(EncoderModules(kBarcodeCodabar, std::string(kCodabarMaxText, '7')));
  EXPECT_FALSE(EncoderModules(kBarcodeCodabar, std::string(kCodabarMaxText + 1, '7')));
}

TEST(Codabar, IsWhatTheDefaultSettingsDraw) {
  // After InitBarcode the library draws "123" as Codabar: 12 bars, each crossed by every
  // horizontal line, 1.0 wide and 0.5 high.
  InitBarcode();
  char* modules = GenerateBarcodeString();
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(std::string(modules), EncoderModules(kBarcodeCodabar, "123"));
  FreeBarcodeString(modules);

  FillBufferInfo* fill = GenerateVectorizedBarcode();
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->FillingShapeType, kFillSegments);
  constexpr int kBars = 12;
  EXPECT_GT(fill->BufferLength, 0);
  EXPECT_EQ(fill->BufferLength % (4 * kBars), 0);
  EXPECT_EQ(fill->SymbolHeight, 0.5);
  const double right_end = fill->FilledArray[4 * (kBars - 1) + 2];  // first line, last bar
  EXPECT_DOUBLE_EQ(right_end, 1.0);
  FreeBarcodeData(fill);
}

TEST(Codabar, HatchedSymbolDecodes) {
  // zxing reports the data without its start and stop characters.
  const struct {
    const char* text;
    const char* data;
  } cases[] = {{"A123B", "123"}, {"C-$:/.+0123456789D", "-$:/.+0123456789"}, {"T40N", "40"}};
  for (const auto& c : cases) ExpectDecodesAs(kBarcodeCodabar, c.text, 3.0, "Codabar", c.data);
}

}  // namespace
}  // namespace barcodes
