// DataMatrix ECC200 symbol sizes and the choice of a size for a codeword count.
#ifndef BARCODES_DATAMATRIX_SYMBOLS_H_
#define BARCODES_DATAMATRIX_SYMBOLS_H_

#include <cstdint>
#include <optional>
#include <span>

namespace barcodes::datamatrix {

// One ECC200 size. The mapping matrix is the symbol less its finder and
// alignment patterns; the symbol holds region_rows x region_cols data regions.
struct SymbolSize {
  int data_codewords;
  int ecc_codewords;
  int mapping_rows;
  int mapping_cols;
  int symbol_rows;
  int symbol_cols;
  int rs_blocks;  // Reed-Solomon blocks the codewords are interleaved over

  int region_rows() const { return (symbol_rows - mapping_rows) / 2; }
  int region_cols() const { return (symbol_cols - mapping_cols) / 2; }
  int total_codewords() const { return data_codewords + ecc_codewords; }
};

// The 24 square sizes, smallest first (10 x 10 to 144 x 144).
std::span<const SymbolSize> SquareSizes();
// The 6 rectangular sizes, in the order 8x18, 8x32, 12x26, 12x36, 16x36, 16x48.
std::span<const SymbolSize> RectangularSizes();

// The most data codewords any symbol holds.
inline constexpr int kMaxDataCodewords = 1558;

// What the caller asked for: MatrixSize is (rows << 8) | columns.
struct SizeRequest {
  int32_t matrix_size = 0;
  bool expanding = false;

  int rows() const { return matrix_size >> 8; }
  int cols() const { return matrix_size & 0xFF; }
  bool rectangular() const { return rows() != cols(); }
};

// The symbol that holds `codewords` data codewords under `request`, or
// nothing when the request cannot be met. A pure function of its arguments,
// so the encodation may ask it ahead of time whether a symbol will be full.
std::optional<SymbolSize> ChooseSymbol(int codewords, const SizeRequest& request);

// Data capacity of ChooseSymbol's answer, or 0 when there is none.
int ChosenCapacity(int codewords, const SizeRequest& request);

}  // namespace barcodes::datamatrix

#endif  // BARCODES_DATAMATRIX_SYMBOLS_H_
