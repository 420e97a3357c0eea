#include "barcodes/code11.h"

#include <array>
#include <cstdint>

#include "barcodes/encoders.h"
#include "barcodes/module_writer.h"

namespace barcodes {
namespace {

// Index order of the pattern table; 11 is the start and stop character.
constexpr std::string_view kCharacters = "0123456789-";
constexpr int kStartStop = 11;

// Five elements each (bar, space, bar, space, bar), the first element in bit 4; a set bit is
// wide: "00001", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010",
// "10000", "00100", and "00110" for start/stop.
constexpr std::array<uint8_t, 12> kPatterns = {
    0b00001, 0b10001, 0b01001, 0b11000, 0b00101, 0b10100,
    0b01100, 0b00011, 0b10010, 0b10000, 0b00100, 0b00110,
};
constexpr int kElementsPerCharacter = 5;

constexpr int kCheckModulus = 11;
constexpr int kCWeightCycle = 10;
constexpr int kKWeightCycle = 9;
// From this length of the text with C on, K follows.
constexpr size_t kLengthNeedingK = 11;

int ValueOf(char c) { return static_cast<int>(kCharacters.find(c)); }

void AppendCharacter(std::string* out, int value) {
  AppendTwoWidthElements(out, kPatterns[value], kElementsPerCharacter);
  out->push_back(kNarrowSpace);  // gap after every character but the stop
}

}  // namespace

char Code11CheckCharacter(std::string_view text, int weight_cycle) {
  int sum = 0;
  int weight = 1;
  for (size_t i = text.size(); i-- > 0;) {
    sum = (sum + ValueOf(text[i]) * weight) % kCheckModulus;
    weight = weight == weight_cycle ? 1 : weight + 1;
  }
  return kCharacters[sum];
}

std::optional<std::string> Code11Modules(std::string_view text, bool quiet_zone) {
  for (char c : text) {
    if (kCharacters.find(c) == std::string_view::npos) return std::nullopt;
  }
  std::string checked(text);
  checked.push_back(Code11CheckCharacter(checked, kCWeightCycle));
  if (checked.size() >= kLengthNeedingK) {
    checked.push_back(Code11CheckCharacter(checked, kKWeightCycle));
  }

  std::string modules;
  modules.reserve((checked.size() + 2) * (kElementsPerCharacter + 1) + 2 * kQuietZoneModules);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  AppendCharacter(&modules, kStartStop);
  for (char c : checked) AppendCharacter(&modules, ValueOf(c));
  AppendTwoWidthElements(&modules, kPatterns[kStartStop], kElementsPerCharacter);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  return modules;
}

ModuleString Code11Encoder::GenerateModules() {
  const std::optional<std::string> modules = Code11Modules(NarrowText(), settings().quiet_zone);
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeCode11Encoder(const BarcodeSettings& settings) {
  return std::make_unique<Code11Encoder>(settings);
}

}  // namespace barcodes
