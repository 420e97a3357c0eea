#include "barcodes/codabar.h"

#include <array>
#include <cstdint>

#include "barcodes/encoders.h"
#include "barcodes/module_writer.h"

namespace barcodes {
namespace {

// Index order of the pattern table: the data characters, then the start/stop characters.
constexpr std::string_view kDataCharacters = "0123456789-$:/.+";
constexpr std::string_view kStartStopCharacters = "ABCD";
// Other names of A, B, C, D, in that order.
constexpr std::string_view kStartStopAliases = "TN*E";

// Seven elements each, bit 6 first, bar/space alternating from a bar; a set bit is wide.
constexpr std::array<uint8_t, 20> kPatterns = {
    3,  6,  9,  96, 18, 66, 33, 36, 48, 72,  // 0-9
    12, 24, 69, 81, 84, 21,                  // - $ : / . +
    26, 41, 11, 14,                          // A B C D
};
static_assert(kDataCharacters.size() + kStartStopCharacters.size() == kPatterns.size());

constexpr int kElementsPerCharacter = 7;
constexpr size_t kNotFound = std::string_view::npos;

// The pattern index of a start/stop character, or kNotFound.
size_t StartStopIndex(char c) {
  size_t index = kStartStopCharacters.find(c);
  if (index == kNotFound) index = kStartStopAliases.find(c);
  return index == kNotFound ? kNotFound : kDataCharacters.size() + index;
}

// The pattern index of text[i], or kNotFound when it may not stand there.
size_t PatternIndex(std::string_view text, size_t i) {
  const size_t index = kDataCharacters.find(text[i]);
  if (index != kNotFound) return index;
  const bool at_an_end = i == 0 || i + 1 == text.size();
  return at_an_end ? StartStopIndex(text[i]) : kNotFound;
}

}  // namespace

std::optional<std::string> CodabarModules(std::string_view text, bool quiet_zone) {
  if (text.empty() || text.size() > static_cast<size_t>(kCodabarMaxText)) return std::nullopt;

  std::string modules;
  modules.reserve(text.size() * (kElementsPerCharacter + 1) + 2 * kQuietZoneModules);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t index = PatternIndex(text, i);
    if (index == kNotFound) return std::nullopt;
    AppendTwoWidthElements(&modules, kPatterns[index], kElementsPerCharacter);
    if (i + 1 < text.size()) modules.push_back(kNarrowSpace);  // gap between characters
  }
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  return modules;
}

ModuleString CodabarEncoder::GenerateModules() {
  const std::optional<std::string> modules = CodabarModules(NarrowText(), settings().quiet_zone);
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeCodabarEncoder(const BarcodeSettings& settings) {
  return std::make_unique<CodabarEncoder>(settings);
}

}  // namespace barcodes
