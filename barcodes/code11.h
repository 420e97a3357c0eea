// Code 11 (barcode type 11): digits and "-" in a two-width symbology, with one check
// character C, and a second one K once the text with C has 11 or more characters.
#ifndef BARCODES_CODE11_H_
#define BARCODES_CODE11_H_

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

class Code11Encoder final : public BarcodeEncoder {
 public:
  using BarcodeEncoder::BarcodeEncoder;
  ModuleString GenerateModules() override;
};

// The module string of text (an empty text included), or nothing when a character is not a
// digit or "-".
std::optional<std::string> Code11Modules(std::string_view text, bool quiet_zone);

// The check character over text (digits and "-", which counts 10): weights 1, 2, ...,
// weight_cycle from the rightmost character leftwards, the sum modulo 11, written as its
// digit or "-" for 10. C uses a cycle of 10, K one of 9.
char Code11CheckCharacter(std::string_view text, int weight_cycle);

}  // namespace barcodes

#endif  // BARCODES_CODE11_H_
