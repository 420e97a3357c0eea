// The base of every symbology encoder, and the module-string alphabet they write.
#ifndef BARCODES_ENCODER_H_
#define BARCODES_ENCODER_H_

#include <memory>
#include <string>
#include <string_view>

#include "barcodes/barcodes.h"

namespace barcodes {

// Module string alphabet. Linear encoders write one character per element, left to right;
// the vectoriser skips any other character.
inline constexpr char kNarrowBar = 'A';    // one module, dark
inline constexpr char kWideBar = 'B';      // PrintRatio modules, dark
inline constexpr char kNarrowSpace = 'a';  // one module, light
inline constexpr char kWideSpace = 'b';    // PrintRatio modules, light

// Quiet zone of most linear symbologies, in narrow spaces at each end.
inline constexpr int kQuietZoneModules = 10;

// A module string owned by its holder; released with delete[] (what callers of
// GenerateBarcodeString expect).
using ModuleString = std::unique_ptr<char[]>;

// One symbology. An encoder is made for one generation, asked once and destroyed.
// The settings must outlive the encoder.
class BarcodeEncoder {
 public:
  explicit BarcodeEncoder(const BarcodeSettings& settings) : settings_(settings) {}
  BarcodeEncoder(const BarcodeEncoder&) = delete;
  BarcodeEncoder& operator=(const BarcodeEncoder&) = delete;
  virtual ~BarcodeEncoder() = default;

  // Reads the settings (data string, quiet-zone flag, ...) and returns a new module string,
  // or null when the data string is not valid for the symbology. The base makes nothing.
  virtual ModuleString GenerateModules() { return nullptr; }

 protected:
  const BarcodeSettings& settings() const { return settings_; }

  // The data string as narrow text: the low 8 bits of each UTF-16 unit, up to the
  // terminator (or the end of the buffer).
  std::string NarrowText() const;

 private:
  const BarcodeSettings& settings_;
};

// A new zero-terminated copy of modules.
ModuleString MakeModuleString(std::string_view modules);

}  // namespace barcodes

#endif  // BARCODES_ENCODER_H_
