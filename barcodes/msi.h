// MSI (barcode type 4): a numeric fixed-module symbology with one modulo-10 check digit.
#ifndef BARCODES_MSI_H_
#define BARCODES_MSI_H_

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

class MsiEncoder final : public BarcodeEncoder {
 public:
  using BarcodeEncoder::BarcodeEncoder;
  ModuleString GenerateModules() override;
};

// The module string of digits (an empty text included), or nothing for a non-digit.
std::optional<std::string> MsiModules(std::string_view text, bool quiet_zone);

// The modulo-10 check digit over digits (all '0'-'9'): the digits at odd positions from the
// right (the rightmost is 1) are doubled and their decimal digits summed, the others added.
int MsiCheckDigit(std::string_view digits);

}  // namespace barcodes

#endif  // BARCODES_MSI_H_
