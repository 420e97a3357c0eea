// Code 93 (barcode type 2) and its full-ASCII form (type 22): a fixed-module symbology with
// two check characters. Both types write the text through the full-ASCII expansion; they
// differ only in the characters they accept.
#ifndef BARCODES_CODE93_H_
#define BARCODES_CODE93_H_

#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

// Working buffer of the expansion: the expanded text, its two check characters and a
// terminator must fit.
inline constexpr int kCode93BufferSize = 3156;

class Code93Encoder final : public BarcodeEncoder {
 public:
  Code93Encoder(const BarcodeSettings& settings, bool full_ascii)
      : BarcodeEncoder(settings), full_ascii_(full_ascii) {}
  ModuleString GenerateModules() override;

 private:
  const bool full_ascii_;
};

// The module string of text, or nothing when a character is outside the type's set
// (type 2: 0-9, A-Z, "-", ".", space, "$", "/", "+", "%"; full ASCII: below 128) or the
// expanded text does not fit the working buffer.
std::optional<std::string> Code93Modules(std::string_view text, bool full_ascii,
                                         bool quiet_zone);

}  // namespace barcodes

#endif  // BARCODES_CODE93_H_
