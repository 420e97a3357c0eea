// Reed-Solomon error correction of DataMatrix ECC200 symbols.
#ifndef BARCODES_DATAMATRIX_REED_SOLOMON_H_
#define BARCODES_DATAMATRIX_REED_SOLOMON_H_

#include <cstdint>
#include <span>
#include <vector>

#include "barcodes/datamatrix_symbols.h"

namespace barcodes::datamatrix {

// The error-correction codewords of one block: `ecc_count` (at most 68)
// codewords over GF(256) with the prime polynomial 301.
std::vector<uint8_t> BlockErrorCorrection(std::span<const uint8_t> data, int ecc_count);

// The whole codeword stream of a symbol: `data` (exactly size.data_codewords,
// padding included) followed by its error correction. The larger sizes split
// the data over size.rs_blocks blocks, codeword i going to block i mod blocks,
// and the error correction continues that round: codeword k of the whole
// stream belongs to block k mod blocks. Empty when `data`
// does not have the symbol's length.
std::vector<uint8_t> AddErrorCorrection(std::span<const uint8_t> data, const SymbolSize& size);

}  // namespace barcodes::datamatrix

#endif  // BARCODES_DATAMATRIX_REED_SOLOMON_H_
