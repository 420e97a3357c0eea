/*
 * Turns the settings' text into a DataMatrix module matrix and hands it out as a heap-allocated
 * record of 'A' and 'a' cells. The text becomes data codewords, a symbol size is chosen from their
 * count, and the codewords are padded, extended with error correction and placed. Padding must
 * come first because the error correction is computed over the full data capacity. A failure at
 * any stage travels as nullopt and ends as a record with null cells.
 */
#include "barcodes/datamatrix.h"

#include <memory>
#include <utility>

#include "barcodes/datamatrix_encodation.h"
#include "barcodes/datamatrix_reed_solomon.h"
#include "barcodes/encoders.h"
#include "barcodes/settings.h"

namespace barcodes {
namespace datamatrix {
namespace {

constexpr uint8_t kPad = 129;

ModuleMatrix WithQuietZone(const ModuleMatrix& symbol) {
  // The vector starts zeroed, so the border stays light and only the inner cells are copied.
  ModuleMatrix out{symbol.rows + 2, symbol.cols + 2,
                   std::vector<uint8_t>(static_cast<size_t>(symbol.rows + 2) * (symbol.cols + 2))};
  for (int r = 0; r < symbol.rows; ++r) {
    for (int c = 0; c < symbol.cols; ++c)
      out.dark[static_cast<size_t>(r + 1) * out.cols + c + 1] = symbol.at(r, c);
  }
  return out;
}

}  // namespace

void PadCodewords(std::vector<uint8_t>& data, int capacity) {
  if (static_cast<int>(data.size()) >= capacity) return;
  data.push_back(kPad);
  while (static_cast<int>(data.size()) < capacity) {
    const int position = static_cast<int>(data.size()) + 1;
    // The sum runs from 130 to 382, so one subtraction brings it into 1 to 254. Position 2 gives
    // 129 + 45 + 1 = 175; position 5 gives 369, which wraps to 115.
    int pad = kPad + (149 * position) % 253 + 1;
    if (pad > 254) pad -= 254;
    data.push_back(static_cast<uint8_t>(pad));
  }
}

std::optional<ModuleMatrix> SymbolFromCodewords(std::vector<uint8_t> data, const SymbolSize& size,
                                                bool quiet_zone) {
  if (static_cast<int>(data.size()) > size.data_codewords) return std::nullopt;
  PadCodewords(data, size.data_codewords);
  const std::vector<uint8_t> stream = AddErrorCorrection(data, size);
  if (stream.empty()) return std::nullopt;
  std::optional<ModuleMatrix> symbol = BuildSymbol(stream, size);
  if (symbol && quiet_zone) return WithQuietZone(*symbol);
  return symbol;
}

std::optional<ModuleMatrix> EncodeSymbol(std::u16string_view text, const SymbolOptions& options) {
  std::optional<std::vector<uint8_t>> data = EncodeText(text, options.format, options.request);
  if (!data) return std::nullopt;
  // This must be the request EncodeText received, since its choice to omit a final unlatch depends
  // on the capacity that request leads to.
  const std::optional<SymbolSize> size =
      ChooseSymbol(static_cast<int>(data->size()), options.request);
  if (!size) return std::nullopt;
  return SymbolFromCodewords(std::move(*data), *size, options.quiet_zone);
}

TwoDStringResult* NewStringResult(const std::optional<ModuleMatrix>& symbol) {
  // The unique_ptr frees the record if allocating the cells throws.
  auto result = std::make_unique<TwoDStringResult>(TwoDStringResult{0, 0, nullptr});
  if (!symbol) return result.release();
  const size_t cell_count = symbol->dark.size();
  auto cells = std::make_unique<char[]>(cell_count + 1);
  for (size_t i = 0; i < cell_count; ++i) cells[i] = symbol->dark[i] ? 'A' : 'a';
  cells[cell_count] = '\0';
  result->numrows = symbol->rows;
  result->numcols = symbol->cols;
  result->cells = cells.release();
  return result.release();
}

}  // namespace datamatrix

TwoDStringResult* DataMatrixEncoder::Generate() const {
  const BarcodeSettings& s = settings();
  const int length = BoundedTextLength(s.data_string, kMaxDataMatrixText);
  if (length > kMaxDataMatrixText) return datamatrix::NewStringResult(std::nullopt);
  datamatrix::SymbolOptions options;
  options.format = s.code_format;
  options.request = {s.matrix_size, s.is_expanding};
  options.quiet_zone = s.quiet_zone;
  return datamatrix::NewStringResult(datamatrix::EncodeSymbol(
      std::u16string_view(s.data_string, static_cast<size_t>(length)), options));
}

TwoDStringResult* EncodeDataMatrix(const BarcodeSettings& settings) {
  return DataMatrixEncoder(settings).Generate();
}

}  // namespace barcodes
