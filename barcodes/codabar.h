// Codabar (barcode type 0, the library's default): a two-width symbology. The text is drawn
// character for character; the caller supplies the start and stop characters if the symbol
// is to have them, and no check character is added.
#ifndef BARCODES_CODABAR_H_
#define BARCODES_CODABAR_H_

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

inline constexpr int kCodabarMaxText = 3116;

class CodabarEncoder final : public BarcodeEncoder {
 public:
  using BarcodeEncoder::BarcodeEncoder;
  ModuleString GenerateModules() override;
};

// The module string of text, or nothing when text is empty or too long, or a character is
// not a digit or one of "-$:/.+" (the first and the last may instead be a start/stop
// character A, B, C, D or its other name T, N, "*", E).
std::optional<std::string> CodabarModules(std::string_view text, bool quiet_zone);

}  // namespace barcodes

#endif  // BARCODES_CODABAR_H_
