// Text to DataMatrix data codewords: the encodation modes, chosen by the
// look-ahead, with the code format header and the end-of-data rules.
#ifndef BARCODES_DATAMATRIX_ENCODATION_H_
#define BARCODES_DATAMATRIX_ENCODATION_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/datamatrix_symbols.h"

namespace barcodes::datamatrix {

// The data codewords for `text` (no padding), or nothing when the text is
// longer than kMaxDataMatrixText units, needs more than kMaxDataCodewords,
// or cannot be encoded in `format` (a CodeFormat).
// `request` is the size the symbol will be chosen by: modes that may end
// without their unlatch do so only where the chosen symbol will leave the
// decoder no room to misread what follows.
std::optional<std::vector<uint8_t>> EncodeText(std::u16string_view text, int32_t format,
                                               const SizeRequest& request);

// A Base 256 field for `bytes`: its length (one codeword below 250, else two)
// and the bytes, every codeword randomised by its position in the codeword
// stream, the first being at `first_position` (counted from 1, just after the
// latch 231). Empty when `bytes` is longer than any symbol holds.
std::vector<uint8_t> Base256Field(std::span<const uint8_t> bytes, size_t first_position);

}  // namespace barcodes::datamatrix

#endif  // BARCODES_DATAMATRIX_ENCODATION_H_
