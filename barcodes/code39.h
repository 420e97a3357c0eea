// Code 39 (barcode type 1): a two-width symbology without check character. The text is
// wrapped in the start/stop character "*" and every character, "*" included, is drawn with
// its nine-element pattern, one narrow space between characters.
#ifndef BARCODES_CODE39_H_
#define BARCODES_CODE39_H_

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

// Longest text including the two "*" that wrap it.
inline constexpr int kCode39MaxWrappedText = 3116;

class Code39Encoder final : public BarcodeEncoder {
 public:
  using BarcodeEncoder::BarcodeEncoder;
  ModuleString GenerateModules() override;
};

// The module string of text, or nothing when a character is not one of 0-9, A-Z, "*", "-",
// "$", "%", space, ".", "/", "+" or the wrapped text is too long.
std::optional<std::string> Code39Modules(std::string_view text, bool quiet_zone);

}  // namespace barcodes

#endif  // BARCODES_CODE39_H_
