#include "barcodes/encoders.h"

namespace barcodes {

std::unique_ptr<BarcodeEncoder> MakeLinearEncoder(int32_t type, const BarcodeSettings& settings) {
  switch (type) {
    case kBarcodeCode128Auto:
      return MakeCode128Encoder(settings);
    case kBarcodeCode128A:
      return MakeCode128AEncoder(settings);
    case kBarcodeCode128B:
      return MakeCode128BEncoder(settings);
    case kBarcodeCode128C:
      return MakeCode128CEncoder(settings);
    // Symbology encoders: add "case kBarcodeX: return MakeXEncoder(settings);" lines here
    // as each factory of encoders.h gets its definition.
    default:
      return nullptr;
  }
}

TwoDStringResult* MakeDataMatrixSymbol(const BarcodeSettings& settings) {
  // DataMatrix: becomes "return EncodeDataMatrix(settings);" once datamatrix.cc defines it.
  (void)settings;
  return nullptr;
}

}  // namespace barcodes
