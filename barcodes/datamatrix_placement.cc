/*
 * Spreads a DataMatrix codeword stream bit by bit over the mapping matrix, then frames the result
 * as a finished symbol. PlaceCodewords checks the dimensions and hands over to a Placer, whose Run
 * walks diagonal sweeps and gives the next codeword to each shape it draws. Sweeps and shapes
 * share state_, which records the modules already taken, so the order of drawing decides which
 * codeword lands where. BuildSymbol needs that matrix first and copies it region by region between
 * border lines it computes itself.
 */
#include "barcodes/datamatrix_placement.h"

namespace barcodes::datamatrix {
namespace {

class Placer {
 public:
  Placer(std::span<const uint8_t> codewords, int rows, int cols)
      : codewords_(codewords),
        rows_(rows),
        cols_(cols),
        state_(static_cast<size_t>(rows) * cols, kFree) {}

  ModuleMatrix Run();

 private:
  // A light module needs a value of its own: if it looked free, a later sweep could draw a second
  // codeword over it.
  enum : uint8_t { kFree, kLight, kDark };

  bool Free(int row, int col) const { return state_[Index(row, col)] == kFree; }
  size_t Index(int row, int col) const { return static_cast<size_t>(row) * cols_ + col; }

  // Bit 1 is the codeword's most significant. Positions outside the matrix
  // wrap to the opposite edge, as the placement shape requires.
  void Module(int row, int col, size_t word, int bit) {
    if (row < 0) {
      row += rows_;
      col += 4 - ((rows_ + 4) % 8);
    }
    // Runs after the row wrap and may shift the row again. In an 8 x 8 matrix (2, -2) becomes (2,
    // 6), as 4 - 12 % 8 is 0; with 10 columns the row shift is 4 - 14 % 8 = -2.
    if (col < 0) {
      col += cols_;
      row += 4 - ((cols_ + 4) % 8);
    }
    if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return;
    const bool dark = word < codewords_.size() && (codewords_[word] >> (8 - bit)) & 1;
    state_[Index(row, col)] = dark ? kDark : kLight;
  }

  // (row, col) is the lower right module of the shape and takes bit 8; the bits run left to right
  // through rows of two, three and three.
  void Utah(int row, int col, size_t word) {
    Module(row - 2, col - 2, word, 1);
    Module(row - 2, col - 1, word, 2);
    Module(row - 1, col - 2, word, 3);
    Module(row - 1, col - 1, word, 4);
    Module(row - 1, col, word, 5);
    Module(row, col - 2, word, 6);
    Module(row, col - 1, word, 7);
    Module(row, col, word, 8);
  }

  void Corner(const int (&positions)[8][2], size_t word) {
    for (int bit = 0; bit < 8; ++bit) Module(positions[bit][0], positions[bit][1], word, bit + 1);
  }

  void Corner1(size_t word) {
    const int r = rows_, c = cols_;
    const int p[8][2] = {{r - 1, 0}, {r - 1, 1}, {r - 1, 2}, {0, c - 2},
                         {0, c - 1}, {1, c - 1}, {2, c - 1}, {3, c - 1}};
    Corner(p, word);
  }
  void Corner2(size_t word) {
    const int r = rows_, c = cols_;
    const int p[8][2] = {{r - 3, 0}, {r - 2, 0}, {r - 1, 0}, {0, c - 4},
                         {0, c - 3}, {0, c - 2}, {0, c - 1}, {1, c - 1}};
    Corner(p, word);
  }
  void Corner3(size_t word) {
    const int r = rows_, c = cols_;
    const int p[8][2] = {{r - 3, 0}, {r - 2, 0}, {r - 1, 0}, {0, c - 2},
                         {0, c - 1}, {1, c - 1}, {2, c - 1}, {3, c - 1}};
    Corner(p, word);
  }
  void Corner4(size_t word) {
    const int r = rows_, c = cols_;
    const int p[8][2] = {{r - 1, 0},     {r - 1, c - 1}, {0, c - 3},     {0, c - 2},
                         {0, c - 1},     {1, c - 3},     {1, c - 2},     {1, c - 1}};
    Corner(p, word);
  }

  std::span<const uint8_t> codewords_;
  int rows_;
  int cols_;
  std::vector<uint8_t> state_;
};

ModuleMatrix Placer::Run() {
  size_t word = 0;
  int row = 4, col = 0;
  do {
    // The corner tests come before the sweep because a corner shape takes the next codeword in
    // line. With 12 x 12, seven shapes are drawn before row reaches 12 at column 0, so Corner1
    // gets codewords_[7].
    if (row == rows_ && col == 0) Corner1(word++);
    if (row == rows_ - 2 && col == 0 && cols_ % 4 != 0) Corner2(word++);
    if (row == rows_ - 2 && col == 0 && cols_ % 8 == 4) Corner3(word++);
    if (row == rows_ + 4 && col == 2 && cols_ % 8 == 0) Corner4(word++);
    // Up and to the right, then down and to the left, along the diagonals.
    do {
      // Sweeps may begin outside the matrix, so the range tests must precede Free, which indexes
      // state_ unchecked.
      if (row < rows_ && col >= 0 && Free(row, col)) Utah(row, col, word++);
      row -= 2;
      col += 2;
    } while (row >= 0 && col < cols_);
    row += 1;
    col += 3;
    do {
      if (row >= 0 && col < cols_ && Free(row, col)) Utah(row, col, word++);
      row += 2;
      col -= 2;
    } while (row < rows_ && col >= 0);
    row += 3;
    col += 1;
  } while (row < rows_ || col < cols_);
  // Sizes whose modules outnumber the codeword bits leave the lower right
  // corner free: it gets the fixed checkered pattern.
  if (Free(rows_ - 1, cols_ - 1)) {
    // 10 x 10 has 100 modules for 12 codewords, or 96 bits. Of the four left over, these two turn
    // dark and the other two stay kFree, which the copy below reads as light.
    state_[Index(rows_ - 1, cols_ - 1)] = kDark;
    state_[Index(rows_ - 2, cols_ - 2)] = kDark;
  }
  ModuleMatrix out{rows_, cols_, std::vector<uint8_t>(state_.size())};
  for (size_t i = 0; i < state_.size(); ++i) out.dark[i] = state_[i] == kDark;
  return out;
}

}  // namespace

std::optional<ModuleMatrix> PlaceCodewords(std::span<const uint8_t> codewords, int rows, int cols) {
  if (rows < 6 || cols < 6 || rows % 2 != 0 || cols % 2 != 0) return std::nullopt;
  return Placer(codewords, rows, cols).Run();
}

std::optional<ModuleMatrix> BuildSymbol(std::span<const uint8_t> codewords, const SymbolSize& size) {
  const std::optional<ModuleMatrix> mapping =
      PlaceCodewords(codewords, size.mapping_rows, size.mapping_cols);
  if (!mapping) return std::nullopt;
  const int region_rows = size.mapping_rows / size.region_rows();
  const int region_cols = size.mapping_cols / size.region_cols();
  // For 32 x 32 the mapping side of 28 splits into 2 regions of 14, each 16 with its border, and 2
  // * 16 gives back 32. A size that does not add up this way yields no symbol.
  const int block_rows = region_rows + 2;
  const int block_cols = region_cols + 2;
  if (block_rows * size.region_rows() != size.symbol_rows ||
      block_cols * size.region_cols() != size.symbol_cols)
    return std::nullopt;
  ModuleMatrix symbol{size.symbol_rows, size.symbol_cols,
                      std::vector<uint8_t>(static_cast<size_t>(size.symbol_rows) * size.symbol_cols)};
  for (int r = 0; r < symbol.rows; ++r) {
    const int in_row = r % block_rows;
    // Row 17 of a 32 x 32 symbol has in_row 1 in the second block and reads mapping row 14 + 1 - 1
    // = 14. On border rows the value has no meaning, and the branches below do not use it.
    const int mapping_row = (r / block_rows) * region_rows + in_row - 1;
    for (int c = 0; c < symbol.cols; ++c) {
      const int in_col = c % block_cols;
      bool dark;
      if (in_col == 0 || in_row == block_rows - 1) {
        dark = true;  // solid finder and alignment lines
      } else if (in_row == 0) {
        dark = in_col % 2 == 0;  // clock line, dark at the left
      } else if (in_col == block_cols - 1) {
        dark = in_row % 2 == 1;  // clock line, dark at the bottom
      } else {
        dark = mapping->at(mapping_row, (c / block_cols) * region_cols + in_col - 1);
      }
      symbol.dark[static_cast<size_t>(r) * symbol.cols + c] = dark;
    }
  }
  return symbol;
}

}  // namespace barcodes::datamatrix
