/*
 * Appends bars and spaces to a caller's string, one character per element; the two-width writer
 * picks colour by position and width by bit.
 */
#include "barcodes/module_writer.h"

#include "barcodes/encoder.h"

namespace barcodes {

void AppendModules(std::string* out, std::string_view pattern) {
  for (char module : pattern) out->push_back(module == '1' ? kNarrowBar : kNarrowSpace);
}

void AppendElement(std::string* out, bool bar, bool wide) {
  if (bar) {
    out->push_back(wide ? kWideBar : kNarrowBar);
  } else {
    out->push_back(wide ? kWideSpace : kNarrowSpace);
  }
}

void AppendTwoWidthElements(std::string* out, uint32_t pattern, int count) {
  for (int i = 0; i < count; ++i) {
    // With count 3 and pattern 0b100, the shift starts at 2, giving wide bar, narrow space, narrow
    // bar.
    const bool wide = (pattern >> (count - 1 - i)) & 1u;
    AppendElement(out, /*bar=*/i % 2 == 0, wide);
  }
}

void AppendNarrowSpaces(std::string* out, int count) { out->append(count, kNarrowSpace); }

}  // namespace barcodes
