/*
 * Keeps the shared settings block, restores its defaults and copies texts into its fixed buffer.
 * The shared block does not get the defaults until ResetSettings is run on it.
 */
#include "barcodes/settings.h"

#include <algorithm>

namespace barcodes {

BarcodeSettings& LibrarySettings() {
  static BarcodeSettings settings{};
  return settings;
}

void ResetSettings(BarcodeSettings* settings) {
  *settings = BarcodeSettings{};
  // Must follow the assignment above, which replaces the whole block, text included.
  StoreDataString(settings, u"123", 3);
  settings->barcode_type = kBarcodeCodabar;
  settings->module_width = 2.0;
  settings->invert_image = false;
  settings->print_ratio = 3.0;
  settings->line_gap = 0.0001;
  settings->hatching_type = kHatchHorizontal;
  settings->height = 0.5;
  settings->width = 1.0;
  settings->matrix_size = kMatrix12x12;
  settings->code_format = kCodeFormatDefault;
  settings->is_expanding = false;
  settings->quiet_zone = false;
  settings->quiet_zone_size = 1;
  settings->border_width = 0;
  settings->symbol_height = 0.5;
  settings->symbol_width = 1.0;
}

// With limit 3, a longer text is read at indexes 0 to 3 and gives 4.
int BoundedTextLength(const char16_t* text, int limit) {
  int length = 0;
  while (length <= limit && text[length] != 0) ++length;
  return length;
}

void StoreDataString(BarcodeSettings* settings, const char16_t* text, int length) {
  // Keeps one unit for the terminator; a negative length stores an empty text.
  length = std::clamp(length, 0, kDataStringCapacity - 1);
  std::copy(text, text + length, settings->data_string);
  settings->data_string[length] = 0;
}

}  // namespace barcodes
