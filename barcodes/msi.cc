/*
 * Turns a text of digits into MSI modules: start, twelve modules for each digit and for the check
 * digit, then stop, with optional quiet zones outside. Non-digits are refused first, because the
 * table lookup and the check sum both subtract '0' without a range check. The encoder passes a
 * refusal on as a null module string.
 */
#include "barcodes/msi.h"

#include <array>

#include "barcodes/encoders.h"
#include "barcodes/module_writer.h"

namespace barcodes {
namespace {

constexpr std::string_view kStart = "110";
constexpr std::string_view kStop = "1001";
constexpr int kCheckModulus = 10;

// A digit's four bits from the most significant, each "110" for 1 and "100" for 0.
constexpr std::array<std::string_view, 10> kDigitPatterns = {
    "100100100100", "100100100110", "100100110100", "100100110110", "100110100100",
    "100110100110", "100110110100", "100110110110", "110100100100", "110100100110",
};

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

int MsiCheckDigit(std::string_view digits) {
  int sum = 0;
  bool doubled = true;  // the rightmost digit is at position 1
  for (size_t i = digits.size(); i-- > 0;) {
    const int digit = digits[i] - '0';
    // A doubled 7 is 14 and adds 1 + 4 = 5. "1234" sums to 8 + 3 + 4 + 1 = 16, so its check digit
    // is 4.
    sum += doubled ? (2 * digit) / 10 + (2 * digit) % 10 : digit;
    sum %= kCheckModulus;
    doubled = !doubled;
  }
  // The outer modulo turns 10 into 0 when the sum is a multiple of ten.
  return (kCheckModulus - sum) % kCheckModulus;
}

std::optional<std::string> MsiModules(std::string_view text, bool quiet_zone) {
  if (!AllDigits(text)) return std::nullopt;

  std::string modules;
  // The 7 is the start's three modules plus the stop's four.
  modules.reserve((text.size() + 1) * 12 + 7 + 2 * kQuietZoneModules);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  AppendModules(&modules, kStart);
  for (char c : text) AppendModules(&modules, kDigitPatterns[c - '0']);
  AppendModules(&modules, kDigitPatterns[MsiCheckDigit(text)]);
  AppendModules(&modules, kStop);
  if (quiet_zone) AppendNarrowSpaces(&modules, kQuietZoneModules);
  return modules;
}

ModuleString MsiEncoder::GenerateModules() {
  const std::optional<std::string> modules = MsiModules(NarrowText(), settings().quiet_zone);
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeMsiEncoder(const BarcodeSettings& settings) {
  return std::make_unique<MsiEncoder>(settings);
}

}  // namespace barcodes
