// Module placement of DataMatrix ECC200: codeword bits into the mapping
// matrix, and the mapping matrix into the symbol with its finder and
// alignment patterns.
#ifndef BARCODES_DATAMATRIX_PLACEMENT_H_
#define BARCODES_DATAMATRIX_PLACEMENT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "barcodes/datamatrix_symbols.h"

namespace barcodes::datamatrix {

// Dark (1) or light (0) modules, row after row from the top row.
struct ModuleMatrix {
  int rows = 0;
  int cols = 0;
  std::vector<uint8_t> dark;

  bool at(int row, int col) const { return dark[static_cast<size_t>(row) * cols + col] != 0; }
};

// The mapping matrix of rows x cols modules filled with `codewords` by the
// standard placement (the eight-module shape and its four corner cases).
// Nothing when rows or cols is below 6 or odd. Codewords beyond the list
// leave their modules light; the unused corner of some sizes takes its fixed
// pattern.
std::optional<ModuleMatrix> PlaceCodewords(std::span<const uint8_t> codewords, int rows, int cols);

// The whole symbol for the codeword stream (data and error correction) of
// `size`: data regions from the mapping matrix, each framed by its solid
// left and bottom lines and its alternating top and right lines.
std::optional<ModuleMatrix> BuildSymbol(std::span<const uint8_t> codewords, const SymbolSize& size);

}  // namespace barcodes::datamatrix

#endif  // BARCODES_DATAMATRIX_PLACEMENT_H_
