/*
 * Checks linear encoders against two outside references. One path runs an encoder directly on
 * private settings, expands its elements to bits and compares them with Zint's. The other goes
 * through the library's exports: it generates the fill, renders it as an image and has that
 * decoded. The Expect functions wrap both paths and trace the text, so a failure in a loop shows
 * which input caused it.
 */
#include "barcodes/testing/linear_reference.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <memory>

#include "barcodes/encoders.h"
#include "barcodes/settings.h"
#include "barcodes/testing/fill_raster.h"
#include "barcodes/testing/wide_text.h"

namespace barcodes::testing {
namespace {

bool IsWide(char element) { return element == kWideBar || element == kWideSpace; }
bool IsBar(char element) { return element == kNarrowBar || element == kWideBar; }

}  // namespace

std::optional<std::string> EncoderModules(int32_t type, std::u16string_view text,
                                          bool quiet_zone) {
  auto settings = std::make_unique<BarcodeSettings>();
  ResetSettings(settings.get());
  // Has to come after the reset, which stores a default text of its own. A text beyond the
  // buffer's capacity is cut, not refused.
  StoreDataString(settings.get(), text.data(), static_cast<int>(text.size()));
  settings->quiet_zone = quiet_zone;
  std::unique_ptr<BarcodeEncoder> encoder = MakeLinearEncoder(type, *settings);
  // An empty result stands both for a type without an encoder and for a text the encoder refuses.
  if (!encoder) return std::nullopt;
  ModuleString modules = encoder->GenerateModules();
  if (!modules) return std::nullopt;
  return std::string(modules.get());
}

std::optional<std::string> EncoderModules(int32_t type, std::string_view text, bool quiet_zone) {
  // The temporary string from Wide lives until the call has returned, so the view into it stays
  // valid throughout.
  return EncoderModules(type, std::u16string_view(Wide(text)), quiet_zone);
}

// With wide_modules 3, "Ab" becomes "1000". A symbology without wide elements can pass 0, as the
// count is then unused.
std::string ModuleBits(std::string_view elements, int wide_modules) {
  std::string bits;
  for (char element : elements) {
    bits.append(IsWide(element) ? wide_modules : 1, IsBar(element) ? '1' : '0');
  }
  return bits;
}

// The ratio need not be whole: "AbA" at 2.5 counts 4.5 modules.
double ModuleCount(std::string_view elements, double print_ratio) {
  double count = 0;
  for (char element : elements) count += IsWide(element) ? print_ratio : 1;
  return count;
}

std::optional<std::string> ZintModules(int symbology, std::string_view data, int option_2) {
  std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(),
                                                                  &ZBarcode_Delete);
  symbol->symbology = symbology;
  symbol->option_2 = option_2;
  const int error = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                    static_cast<int>(data.size()));
  // Zint's warnings rank below ZINT_ERROR and still leave a symbol to read. More than one row is
  // refused because only row 0 is read below.
  if (error >= ZINT_ERROR || symbol->rows != 1) return std::nullopt;
  std::string bits;
  for (int x = 0; x < symbol->width; ++x) {
    // Modules are packed eight to a byte, lowest bit first: x = 10 is bit 2 of byte 1.
    bits.push_back((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1 ? '1' : '0');
  }
  // Light modules after the last bar belong to the quiet zone, not to the symbol.
  bits.erase(bits.find_last_not_of('0') + 1);
  return bits;
}

DecodedSymbol GenerateAndDecode(int32_t type, std::string_view text, double print_ratio,
                                const std::string& zxing_formats, bool ean_add_on) {
  // Encoded once beforehand just to count the modules. The quiet zone must be on here as in the
  // info below, or the width would not come to 0.03 per module.
  const std::optional<std::string> modules = EncoderModules(type, text, /*quiet_zone=*/true);
  if (!modules) return {};
  constexpr double kModuleWidth = 0.03;  // three pixels at the raster's 100 pixels per unit
  // Needs a name of its own because info.DataString points into it until generation is done.
  const std::u16string wide_text = Wide(text);
  LinearBarcodeInfo info{};
  info.height = 1.0;
  info.width = ModuleCount(*modules, print_ratio) * kModuleWidth;
  info.type = type;
  info.DataString = wide_text.c_str();
  info.HatchingType = kHatchHorizontal;
  info.LineGap = 0.01;
  info.PrintRatio = print_ratio;
  info.QuietZone = true;
  InitBarcode();
  FillBufferInfo* fill = GenerateLinearBarcode(&info);
  if (fill == nullptr) return {};
  RasterOptions options;
  options.stroke_width = 0.011;  // a little over the line gap, so the lines close up
  const GrayImage image = RenderFill(*fill, options);
  // The image holds its own pixels, so the fill can be freed before decoding.
  FreeBarcodeData(fill);
  return DecodeImage(image, zxing_formats, ean_add_on);
}

void ExpectMatchesZint(int32_t type, std::string_view text, int wide_modules, int zint_symbology,
                       int option_2) {
  ExpectMatchesZint(type, text, wide_modules, zint_symbology, text, option_2);
}

// Takes separate data for Zint, for cases where its input has to differ from the encoder's text.
void ExpectMatchesZint(int32_t type, std::string_view text, int wide_modules, int zint_symbology,
                       std::string_view zint_data, int option_2) {
  SCOPED_TRACE(text);
  const auto modules = EncoderModules(type, text);
  ASSERT_TRUE(modules);
  // If Zint refuses the data, its empty optional does not equal the bits, so the comparison fails.
  EXPECT_EQ(ModuleBits(*modules, wide_modules), ZintModules(zint_symbology, zint_data, option_2));
}

void ExpectQuietZonesOfTenModules(int32_t type, std::string_view text) {
  SCOPED_TRACE(text);
  const auto plain = EncoderModules(type, text);
  const auto quiet = EncoderModules(type, text, /*quiet_zone=*/true);
  ASSERT_TRUE(plain && quiet);
  // Also shows that the quiet zone leaves the symbol between the spaces unchanged.
  EXPECT_EQ(*quiet, std::string(10, kNarrowSpace) + *plain + std::string(10, kNarrowSpace));
}

void ExpectDecodesAs(int32_t type, std::string_view text, double print_ratio,
                     const std::string& zxing_formats, std::string_view expected,
                     bool ean_add_on) {
  SCOPED_TRACE(text);
  const DecodedSymbol decoded =
      GenerateAndDecode(type, text, print_ratio, zxing_formats, ean_add_on);
  ASSERT_TRUE(decoded.found);
  EXPECT_EQ(decoded.bytes, expected);
}

}  // namespace barcodes::testing
