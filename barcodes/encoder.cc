/*
 * Narrows the stored UTF-16 data string for the encoders and copies their finished modules into an
 * array that the caller owns.
 */
#include "barcodes/encoder.h"

#include <cstring>

namespace barcodes {

std::string BarcodeEncoder::NarrowText() const {
  std::string text;
  // A unit such as 0x0100 does not end the loop; it becomes a NUL inside the text.
  for (int i = 0; i < kDataStringCapacity && settings_.data_string[i] != 0; ++i) {
    text.push_back(static_cast<char>(settings_.data_string[i] & 0xFF));
  }
  return text;
}

ModuleString MakeModuleString(std::string_view modules) {
  ModuleString result(new char[modules.size() + 1]);
  std::memcpy(result.get(), modules.data(), modules.size());
  result[modules.size()] = '\0';
  return result;
}

}  // namespace barcodes
