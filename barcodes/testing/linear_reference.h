// Test support for the linear symbologies: module strings straight from an encoder, the same
// symbol from zint for comparison, and the whole path through GenerateLinearBarcode, the
// raster and zxing-cpp.
#ifndef BARCODES_TESTING_LINEAR_REFERENCE_H_
#define BARCODES_TESTING_LINEAR_REFERENCE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "barcodes/testing/zxing_decode.h"

namespace barcodes::testing {

// The module string the encoder of type makes for text (default settings otherwise), or
// nothing when the type has no encoder or the encoder refuses the text.
std::optional<std::string> EncoderModules(int32_t type, std::u16string_view text,
                                          bool quiet_zone = false);

// The same for a narrow text, widened unit by unit.
std::optional<std::string> EncoderModules(int32_t type, std::string_view text,
                                          bool quiet_zone = false);

// A module string as one '1' (dark) or '0' (light) per module, a wide element taking
// wide_modules modules.
std::string ModuleBits(std::string_view elements, int wide_modules);

// The width of a module string in narrow modules, wide elements being print_ratio wide.
double ModuleCount(std::string_view elements, double print_ratio);

// Zint's symbol for data as '1'/'0' modules up to its last bar (no quiet zones), or nothing
// when zint refuses it. option_2 is zint's symbology-specific second option (check digits,
// add-on gap, ...).
std::optional<std::string> ZintModules(int symbology, std::string_view data, int option_2 = 0);

// Generates type for text through GenerateLinearBarcode with quiet zones, horizontal
// hatching and print_ratio, draws it three pixels per narrow module and decodes it
// (DecodeImage's ean_add_on: require an EAN/UPC add-on).
DecodedSymbol GenerateAndDecode(int32_t type, std::string_view text, double print_ratio,
                                const std::string& zxing_formats, bool ean_add_on = false);

// GoogleTest expectations shared by the symbologies' tests. Each names text in its failures.

// Expects the encoder of type to draw text module for module as zint draws it in
// zint_symbology with option_2, wide elements taking wide_modules modules (see ModuleBits).
void ExpectMatchesZint(int32_t type, std::string_view text, int wide_modules, int zint_symbology,
                       int option_2 = 0);

// The same where zint is given its own form of the data, zint_data.
void ExpectMatchesZint(int32_t type, std::string_view text, int wide_modules, int zint_symbology,
                       std::string_view zint_data, int option_2);

// Expects the quiet zone setting to add ten light modules at each end of the symbol of text,
// and nothing else.
void ExpectQuietZonesOfTenModules(int32_t type, std::string_view text);

// Expects GenerateAndDecode to find the symbol of text and read expected from it.
void ExpectDecodesAs(int32_t type, std::string_view text, double print_ratio,
                     const std::string& zxing_formats, std::string_view expected,
                     bool ean_add_on = false);

}  // namespace barcodes::testing

#endif  // BARCODES_TESTING_LINEAR_REFERENCE_H_
