// Test support: reads a barcode from a raster image with zxing-cpp.
#ifndef BARCODES_TESTING_ZXING_DECODE_H_
#define BARCODES_TESTING_ZXING_DECODE_H_

#include <string>

#include "barcodes/testing/fill_raster.h"

namespace barcodes::testing {

struct DecodedSymbol {
  bool found = false;
  std::string format;  // zxing's name of the symbology, e.g. "Code128"
  std::string bytes;   // the decoded content as raw bytes
};

// Looks for one symbol of the given zxing formats ("Code128", "DataMatrix", "EAN-13|UPC-A",
// ...; empty for any) in image. With ean_add_on, an EAN/UPC symbol counts only with its 2- or
// 5-digit add-on, whose digits follow the main symbol's in bytes after a space.
DecodedSymbol DecodeImage(const GrayImage& image, const std::string& formats,
                          bool ean_add_on = false);

}  // namespace barcodes::testing

#endif  // BARCODES_TESTING_ZXING_DECODE_H_
