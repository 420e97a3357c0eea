// The one library-wide settings block that every generation reads and the exports write.
#ifndef BARCODES_SETTINGS_H_
#define BARCODES_SETTINGS_H_

#include "barcodes/barcodes.h"

namespace barcodes {

// The library's settings. Unguarded: callers of the library serialise all use.
BarcodeSettings& LibrarySettings();

// The defaults InitBarcode sets.
void ResetSettings(BarcodeSettings* settings);

// Number of UTF-16 units before the terminator, counting at most limit + 1 units, so a text
// longer than limit is seen as limit + 1 without reading further. text must not be null.
int BoundedTextLength(const char16_t* text, int limit);

// Copies text (at most kDataStringCapacity - 1 units, the caller has checked) into the
// settings' buffer with its terminator.
void StoreDataString(BarcodeSettings* settings, const char16_t* text, int length);

}  // namespace barcodes

#endif  // BARCODES_SETTINGS_H_
