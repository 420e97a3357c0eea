#include "barcodes/datamatrix_symbols.h"

#include <array>

namespace barcodes::datamatrix {
namespace {

// data, ecc, mapping rows, mapping cols, symbol rows, symbol cols, blocks
constexpr std::array<SymbolSize, 24> kSquares = {{
    {3, 5, 8, 8, 10, 10, 1},
    {5, 7, 10, 10, 12, 12, 1},
    {8, 10, 12, 12, 14, 14, 1},
    {12, 12, 14, 14, 16, 16, 1},
    {18, 14, 16, 16, 18, 18, 1},
    {22, 18, 18, 18, 20, 20, 1},
    {30, 20, 20, 20, 22, 22, 1},
    {36, 24, 22, 22, 24, 24, 1},
    {44, 28, 24, 24, 26, 26, 1},
    {62, 36, 28, 28, 32, 32, 1},
    {86, 42, 32, 32, 36, 36, 1},
    {114, 48, 36, 36, 40, 40, 1},
    {144, 56, 40, 40, 44, 44, 1},
    {174, 68, 44, 44, 48, 48, 1},
    {204, 84, 48, 48, 52, 52, 2},
    {280, 112, 56, 56, 64, 64, 2},
    {368, 144, 64, 64, 72, 72, 4},
    {456, 192, 72, 72, 80, 80, 4},
    {576, 224, 80, 80, 88, 88, 4},
    {696, 272, 88, 88, 96, 96, 4},
    {816, 336, 96, 96, 104, 104, 6},
    {1050, 408, 108, 108, 120, 120, 6},
    {1304, 496, 120, 120, 132, 132, 8},
    {1558, 620, 132, 132, 144, 144, 10},
}};

constexpr std::array<SymbolSize, 6> kRectangles = {{
    {5, 7, 6, 16, 8, 18, 1},
    {10, 11, 6, 28, 8, 32, 1},
    {16, 14, 10, 24, 12, 26, 1},
    {22, 18, 10, 32, 12, 36, 1},
    {32, 24, 14, 32, 16, 36, 1},
    {49, 28, 14, 44, 16, 48, 1},
}};

std::optional<SymbolSize> SmallestHolding(std::span<const SymbolSize> sizes, int codewords) {
  for (const SymbolSize& s : sizes) {
    if (s.data_codewords >= codewords) return s;
  }
  return std::nullopt;
}

std::optional<SymbolSize> ExactSize(std::span<const SymbolSize> sizes, int rows, int cols) {
  for (const SymbolSize& s : sizes) {
    if (s.symbol_rows == rows && s.symbol_cols == cols) return s;
  }
  return std::nullopt;
}

}  // namespace

std::span<const SymbolSize> SquareSizes() { return kSquares; }
std::span<const SymbolSize> RectangularSizes() { return kRectangles; }

std::optional<SymbolSize> ChooseSymbol(int codewords, const SizeRequest& request) {
  if (codewords < 0 || codewords > kMaxDataCodewords) return std::nullopt;
  const int rows = request.rows();
  const int cols = request.cols();
  std::optional<SymbolSize> chosen;
  if (!request.rectangular()) {
    chosen = SmallestHolding(kSquares, codewords);
  } else if (codewords <= kRectangles.back().data_codewords) {
    chosen = SmallestHolding(kRectangles, codewords);
  } else {
    // Too much for any rectangle: only a square can hold it, and the
    // rectangle's own rows and columns cannot describe one, so the request
    // is dropped and the smallest square stands.
    if (!request.expanding) return std::nullopt;
    return SmallestHolding(kSquares, codewords);
  }
  if (!chosen) return std::nullopt;
  const std::optional<SymbolSize> requested =
      ExactSize(request.rectangular() ? RectangularSizes() : SquareSizes(), rows, cols);
  // A request is honoured whenever the data fits it, also a 12 x 26 that is
  // taller but narrower than the 8 x 32 the count alone would choose.
  if (requested && requested->data_codewords >= codewords) return requested;
  if (!request.expanding) return std::nullopt;
  // Expanding: a request that is too small gives way to the smallest size
  // that holds the data; one larger in some direction must be a real size.
  const bool larger = rows > chosen->symbol_rows || cols > chosen->symbol_cols;
  if (larger && !requested) return std::nullopt;
  return chosen;
}

int ChosenCapacity(int codewords, const SizeRequest& request) {
  std::optional<SymbolSize> s = ChooseSymbol(codewords, request);
  return s ? s->data_codewords : 0;
}

}  // namespace barcodes::datamatrix
