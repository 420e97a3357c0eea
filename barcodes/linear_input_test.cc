// Untrusted text against every linear symbology of this folder: whatever the units, an
// encoder either refuses or writes a module string of the four element characters.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/testing/linear_reference.h"

namespace barcodes {
namespace {

constexpr int32_t kTypes[] = {
    kBarcodeCodabar,    kBarcodeCode39,      kBarcodeCode93,      kBarcodeCode93FullAscii,
    kBarcodeEan13,      kBarcodeEan13AddOn2, kBarcodeEan13AddOn5, kBarcodeEan8,
    kBarcodeEan8AddOn2, kBarcodeEan8AddOn5,  kBarcodeUpcA,        kBarcodeUpcAAddOn2,
    kBarcodeUpcAAddOn5, kBarcodeUpcE,        kBarcodeUpcEAddOn2,  kBarcodeUpcEAddOn5,
    kBarcodeMsi,        kBarcodeCode11,      kBarcodeInterleaved2of5,
};

bool OnlyElementCharacters(const std::string& modules) {
  return modules.find_first_not_of("ABab") == std::string::npos;
}

// Random texts whose units come from the given range: short ones of every length, and one
// that fills the settings' buffer.
std::vector<std::u16string> RandomTexts(char16_t low, char16_t high, std::mt19937* random) {
  std::uniform_int_distribution<int> unit(low, high);
  std::vector<std::u16string> texts;
  for (size_t length : {0, 1, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 40, 3119}) {
    for (int copy = 0; copy < 4; ++copy) {
      std::u16string text;
      for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(unit(*random)));
      texts.push_back(text);
    }
  }
  return texts;
}

TEST(LinearInput, UntrustedTextIsRefusedOrEncodedCleanly) {
  std::mt19937 random(20261222);
  const struct {
    char16_t low, high;
  } ranges[] = {{'0', '9'}, {'*', 'Z'}, {1, 127}, {1, 255}, {1, 0xFFFF}};
  for (const auto& range : ranges) {
    for (const std::u16string& text : RandomTexts(range.low, range.high, &random)) {
      for (int32_t type : kTypes) {
        const auto modules = testing::EncoderModules(type, text, /*quiet_zone=*/true);
        EXPECT_TRUE(!modules || OnlyElementCharacters(*modules)) << type;
      }
    }
  }
}

}  // namespace
}  // namespace barcodes
