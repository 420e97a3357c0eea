// Test support: narrow test texts as the UTF-16 the library takes.
#ifndef BARCODES_TESTING_WIDE_TEXT_H_
#define BARCODES_TESTING_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace barcodes::testing {

// Each byte of text as one UTF-16 unit of the same value (Latin-1).
inline std::u16string Wide(std::string_view text) {
  std::u16string wide;
  for (char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace barcodes::testing

#endif  // BARCODES_TESTING_WIDE_TEXT_H_
