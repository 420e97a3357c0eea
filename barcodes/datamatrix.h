// DataMatrix ECC200: the settings' data string as a module matrix.
#ifndef BARCODES_DATAMATRIX_H_
#define BARCODES_DATAMATRIX_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/datamatrix_placement.h"
#include "barcodes/datamatrix_symbols.h"
#include "barcodes/encoder.h"

namespace barcodes {

namespace datamatrix {

// What shapes one symbol besides its text.
struct SymbolOptions {
  int32_t format = kCodeFormatDefault;  // CodeFormat
  SizeRequest request;
  bool quiet_zone = false;  // one light module around the symbol
};

// Fills `data` (the encodation's codewords) up to `capacity` with the pad
// codeword 129 and then the randomised pads of each later position.
void PadCodewords(std::vector<uint8_t>& data, int capacity);

// The symbol of `size` for data codewords `data` (at most the size's
// capacity): padded, with its error correction, placed, and with a quiet
// zone when asked. Nothing when `data` is too long for the size.
std::optional<ModuleMatrix> SymbolFromCodewords(std::vector<uint8_t> data, const SymbolSize& size,
                                                bool quiet_zone);

// The module matrix for `text`, quiet zone included when asked, or nothing
// when no symbol can be made.
std::optional<ModuleMatrix> EncodeSymbol(std::u16string_view text, const SymbolOptions& options);

// A new record (new, cells new[]) for Free2DBarcodeStringResult holding
// `symbol` as 'A' (dark) and 'a' (light) cells, or no cells without one.
TwoDStringResult* NewStringResult(const std::optional<ModuleMatrix>& symbol);

}  // namespace datamatrix

// Reads the data string, matrix size, expanding flag, code format and
// quiet-zone flag of the settings. Made for one generation; the settings must
// outlive it. GenerateModules is the base's: a matrix has no module string.
class DataMatrixEncoder : public BarcodeEncoder {
 public:
  explicit DataMatrixEncoder(const BarcodeSettings& settings) : BarcodeEncoder(settings) {}

  // A new record (new, cells new[]) for Free2DBarcodeStringResult; its cells
  // is null when no symbol could be made.
  TwoDStringResult* Generate() const;
};

}  // namespace barcodes

#endif  // BARCODES_DATAMATRIX_H_
