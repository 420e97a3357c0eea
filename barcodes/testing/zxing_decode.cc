/*
 * Wraps a grey raster in a zxing-cpp view, reads one symbol and copies its format name and raw
 * bytes out; an empty image or an invalid result leaves found false.
 */
#include "barcodes/testing/zxing_decode.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/ReadBarcode.h>

namespace barcodes::testing {

DecodedSymbol DecodeImage(const GrayImage& image, const std::string& formats, bool ean_add_on) {
  DecodedSymbol decoded;
  if (image.width <= 0 || image.height <= 0) return decoded;
  // The view borrows the pixels, one byte each with rows unpadded, so image must outlive the read.
  ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  if (!formats.empty()) hints.setFormats(ZXing::BarcodeFormatsFromString(formats));
  if (ean_add_on) hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Require);
  ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return decoded;
  decoded.found = true;
  decoded.format = ZXing::ToString(result.format());
  const ZXing::ByteArray& bytes = result.bytes();
  decoded.bytes.assign(bytes.begin(), bytes.end());
  return decoded;
}

}  // namespace barcodes::testing
