/*
 * Draws a text as Code 39 modules by looking up each character of the wrapped text in an alphabet
 * and using its index in a parallel table of width patterns. Code39Modules does the work and
 * returns nothing for text it cannot draw, which the encoder class passes on as a null module
 * string.
 */
#include "barcodes/code39.h"

#include <array>
#include <cstdint>

#include "barcodes/encoders.h"
#include "barcodes/module_writer.h"

namespace barcodes {
namespace {

// Index order of the pattern table.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*-$% ./+";

// Nine elements each, bit 8 first, bar/space alternating from a bar; a set bit is wide.
constexpr std::array<uint16_t, 44> kPatterns = {
    52,  289, 97,  352, 49,  304, 112, 37,  292, 100,  // 0-9
    265, 73,  328, 25,  280, 88,  13,  268, 76,  28,   // A-J
    259, 67,  322, 19,  274, 82,  7,   262, 70,  22,   // K-T
    385, 193, 448, 145, 400, 208,                      // U-Z
    148, 133, 168, 42,  196, 388, 162, 138,            // * - $ % space . / +
};
// An index found in the alphabet is used unchecked in the pattern table, so the two must have
// equal length.
static_assert(kAlphabet.size() == kPatterns.size());

constexpr int kElementsPerCharacter = 9;

}  // namespace

std::optional<std::string> Code39Modules(std::string_view text, bool quiet_zone) {
  const std::string wrapped = "*" + std::string(text) + "*";
  if (wrapped.size() > static_cast<size_t>(kCode39MaxWrappedText)) return std::nullopt;

  std::string modules;
  // Ten per character is one more than needed, as the last has no gap: "*A12*" takes 49 of 50.
  modules.reserve(wrapped.size() * (kElementsPerCharacter + 1) + 2 * kQuietZoneModules);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  for (size_t i = 0; i < wrapped.size(); ++i) {
    const size_t index = kAlphabet.find(wrapped[i]);
    if (index == std::string_view::npos) return std::nullopt;
    // For "*", 148 is 010010100 in nine bits, drawn as AbAaBaBaA with capitals for bars and b for
    // wide.
    AppendTwoWidthElements(&modules, kPatterns[index], kElementsPerCharacter);
    if (i + 1 < wrapped.size()) modules.push_back(kNarrowSpace);  // gap between characters
  }
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  return modules;
}

ModuleString Code39Encoder::GenerateModules() {
  const std::optional<std::string> modules = Code39Modules(NarrowText(), settings().quiet_zone);
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeCode39Encoder(const BarcodeSettings& settings) {
  return std::make_unique<Code39Encoder>(settings);
}

}  // namespace barcodes
