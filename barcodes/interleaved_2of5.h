// Interleaved 2 of 5 (barcode type 21): digits in pairs, the first of a pair drawn in the
// bars and the second in the spaces; a two-width symbology without check digit.
#ifndef BARCODES_INTERLEAVED_2OF5_H_
#define BARCODES_INTERLEAVED_2OF5_H_

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

class Interleaved2of5Encoder final : public BarcodeEncoder {
 public:
  using BarcodeEncoder::BarcodeEncoder;
  ModuleString GenerateModules() override;
};

// The module string of digits (an odd count gets a leading "0"; an empty text gives start
// and stop alone), or nothing for a non-digit.
std::optional<std::string> Interleaved2of5Modules(std::string_view text, bool quiet_zone);

}  // namespace barcodes

#endif  // BARCODES_INTERLEAVED_2OF5_H_
