// Where each symbology's encoder is made. Every symbology file defines its factory (or
// factories) declared here; MakeLinearEncoder in encoders.cc maps type numbers to them.
#ifndef BARCODES_ENCODERS_H_
#define BARCODES_ENCODERS_H_

#include <cstdint>
#include <memory>

#include "barcodes/barcodes.h"
#include "barcodes/encoder.h"

namespace barcodes {

// The encoder for a linear barcode type number, or null when the type has none.
// The settings must outlive the encoder.
std::unique_ptr<BarcodeEncoder> MakeLinearEncoder(int32_t type, const BarcodeSettings& settings);

// Factories, one per symbology (the settings must outlive the encoder).
// code128.cc: types 5, 6, 7, 8.
std::unique_ptr<BarcodeEncoder> MakeCode128Encoder(const BarcodeSettings& settings);
std::unique_ptr<BarcodeEncoder> MakeCode128AEncoder(const BarcodeSettings& settings);
std::unique_ptr<BarcodeEncoder> MakeCode128BEncoder(const BarcodeSettings& settings);
std::unique_ptr<BarcodeEncoder> MakeCode128CEncoder(const BarcodeSettings& settings);
// codabar.cc: type 0.
std::unique_ptr<BarcodeEncoder> MakeCodabarEncoder(const BarcodeSettings& settings);
// code39.cc: type 1.
std::unique_ptr<BarcodeEncoder> MakeCode39Encoder(const BarcodeSettings& settings);
// code93.cc: type 2 and, full ASCII, type 22.
std::unique_ptr<BarcodeEncoder> MakeCode93Encoder(const BarcodeSettings& settings);
std::unique_ptr<BarcodeEncoder> MakeCode93FullAsciiEncoder(const BarcodeSettings& settings);
// ean_upc.cc: types 3, 9, 10, 12 to 20 (the type number picks the family member).
std::unique_ptr<BarcodeEncoder> MakeEanUpcEncoder(int32_t type, const BarcodeSettings& settings);
// msi.cc: type 4.
std::unique_ptr<BarcodeEncoder> MakeMsiEncoder(const BarcodeSettings& settings);
// code11.cc: type 11.
std::unique_ptr<BarcodeEncoder> MakeCode11Encoder(const BarcodeSettings& settings);
// interleaved_2of5.cc: type 21.
std::unique_ptr<BarcodeEncoder> MakeInterleaved2of5Encoder(const BarcodeSettings& settings);

// datamatrix.cc: makes a DataMatrix encoder, runs it once on the settings (data string,
// matrix_size, is_expanding, code_format, quiet_zone) and destroys it. Returns a new record
// (allocated as TwoDStringResult documents; release with Free2DBarcodeStringResult) whose
// cells is null when no symbol could be made.
TwoDStringResult* EncodeDataMatrix(const BarcodeSettings& settings);

}  // namespace barcodes

#endif  // BARCODES_ENCODERS_H_
