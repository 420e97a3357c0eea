/*
 * Turns decimal digits into a string with one character per bar or space. The text is checked and
 * padded to an even length first, because the later steps take two digits at a time: one sets the
 * widths of five bars, the other those of the five spaces between them. The encoder class supplies
 * its own text and quiet zone setting and passes a refusal on as null.
 */
#include "barcodes/interleaved_2of5.h"

#include <array>

#include "barcodes/encoders.h"
#include "barcodes/module_writer.h"

namespace barcodes {
namespace {

// Five elements per digit, "N" narrow and "W" wide.
constexpr std::array<std::string_view, 10> kDigitPatterns = {
    "NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
    "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN",
};
// Start ends on a space, as does each digit pair, so whatever follows can open with a bar.
constexpr std::string_view kStart = "NNNN";
constexpr std::string_view kStop = "WNN";
// The symbology allows a check digit; this encoder adds none.
constexpr bool kAddCheckDigit = false;

bool IsWide(char element) { return element == 'W'; }

// Start and stop: elements alternating bar and space from a bar.
void AppendGuard(std::string* out, std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) AppendElement(out, i % 2 == 0, IsWide(pattern[i]));
}

void AppendPair(std::string* out, char bar_digit, char space_digit) {
  // Both characters index the table directly, so they must already be known to lie in '0' to '9'.
  const std::string_view bars = kDigitPatterns[bar_digit - '0'];
  const std::string_view spaces = kDigitPatterns[space_digit - '0'];
  for (size_t i = 0; i < bars.size(); ++i) {
    AppendElement(out, /*bar=*/true, IsWide(bars[i]));
    AppendElement(out, /*bar=*/false, IsWide(spaces[i]));
  }
}

}  // namespace

std::optional<std::string> Interleaved2of5Modules(std::string_view text, bool quiet_zone) {
  static_assert(!kAddCheckDigit, "a check digit would change the pairing below");
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // "123" becomes "0123", read as 01 and 23; without the zero, digits[i + 1] would have no digit
  // for the last pair.
  const std::string digits = (text.size() % 2 == 1 ? "0" : "") + std::string(text);

  std::string modules;
  // Five elements per digit, four for start and three for stop: "0123" takes 27 characters before
  // quiet zones.
  modules.reserve(digits.size() * 5 + 7 + 2 * kQuietZoneModules);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  AppendGuard(&modules, kStart);
  for (size_t i = 0; i < digits.size(); i += 2) AppendPair(&modules, digits[i], digits[i + 1]);
  AppendGuard(&modules, kStop);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  return modules;
}

ModuleString Interleaved2of5Encoder::GenerateModules() {
  const std::optional<std::string> modules =
      Interleaved2of5Modules(NarrowText(), settings().quiet_zone);
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeInterleaved2of5Encoder(const BarcodeSettings& settings) {
  return std::make_unique<Interleaved2of5Encoder>(settings);
}

}  // namespace barcodes
