/*
 * Turns a barcode type number into a new encoder by handing the settings to the matching
 * symbology's factory.
 */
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
    case kBarcodeCodabar:
      return MakeCodabarEncoder(settings);
    case kBarcodeCode39:
      return MakeCode39Encoder(settings);
    case kBarcodeCode93:
      return MakeCode93Encoder(settings);
    case kBarcodeCode93FullAscii:
      return MakeCode93FullAsciiEncoder(settings);
    // The whole family shares one factory, so the type is passed on as well: it decides the main
    // symbol and the add-on length.
    case kBarcodeEan13:
    case kBarcodeEan8:
    case kBarcodeUpcA:
    case kBarcodeUpcE:
    case kBarcodeUpcAAddOn2:
    case kBarcodeUpcAAddOn5:
    case kBarcodeEan13AddOn2:
    case kBarcodeEan13AddOn5:
    case kBarcodeEan8AddOn2:
    case kBarcodeEan8AddOn5:
    case kBarcodeUpcEAddOn2:
    case kBarcodeUpcEAddOn5:
      return MakeEanUpcEncoder(type, settings);
    case kBarcodeMsi:
      return MakeMsiEncoder(settings);
    case kBarcodeCode11:
      return MakeCode11Encoder(settings);
    case kBarcodeInterleaved2of5:
      return MakeInterleaved2of5Encoder(settings);
    // GenerateBarcodeString passes this null on to its caller, so a type such as 23 or -1 gives no
    // barcode rather than an exception.
    default:
      return nullptr;
  }
}

}  // namespace barcodes
