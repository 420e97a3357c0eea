#include "barcodes/code93.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "barcodes/encoders.h"

namespace barcodes {
namespace {

// Symbol values in order. The four shift symbols are carried as "~" (dollar shift, 43),
// "!" (percent shift, 44), "@" (slash shift, 45) and "#" (plus shift, 46); the expansion
// removes those characters from the text before they can be mistaken for data.
constexpr std::string_view kSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%~!@#";
constexpr char kDollarShift = '~';
constexpr char kPercentShift = '!';
constexpr char kSlashShift = '@';
constexpr char kPlusShift = '#';

constexpr std::string_view kType2Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

constexpr int kCheckModulus = 47;
constexpr int kCWeightCycle = 20;
constexpr int kKWeightCycle = 15;

// Nine modules per symbol value; value 47 is the start and stop pattern.
constexpr std::array<std::string_view, 48> kPatterns = {
    "100010100", "101001000", "101000100", "101000010", "100101000",  // 0-4
    "100100100", "100100010", "101010000", "100010010", "100001010",  // 5-9
    "110101000", "110100100", "110100010", "110010100", "110010010",  // A-E
    "110001010", "101101000", "101100100", "101100010", "100110100",  // F-J
    "100011010", "101011000", "101001100", "101000110", "100101100",  // K-O
    "100010110", "110110100", "110110010", "110101100", "110100110",  // P-T
    "110010110", "110011010", "101101100", "101100110", "100110110",  // U-Y
    "100111010", "100101110", "111010100", "111010010", "111001010",  // Z - . space $
    "101101110", "101110110", "110101110", "100100110", "111011010",  // / + % ($) (%)
    "111010110", "100110010", "101011110",                            // (/) (+) start/stop
};
static_assert(kSymbols.size() + 1 == kPatterns.size());
constexpr int kStartStop = 47;
constexpr std::string_view kTerminationBar = "A";

bool IsAccepted(unsigned char c, bool full_ascii) {
  if (full_ascii) return c < 128;
  return kType2Characters.find(static_cast<char>(c)) != std::string_view::npos;
}

// Appends the full-ASCII form of c (below 128) to out.
void AppendExpanded(unsigned char c, std::string* out) {
  auto shifted = [out](char shift, int letter) {
    out->push_back(shift);
    out->push_back(static_cast<char>(letter));
  };
  const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' ||
                     c == '-' || c == '.';
  if (plain) {
    out->push_back(static_cast<char>(c));
  } else if (c >= 'a' && c <= 'z') {
    shifted(kPlusShift, c - 32);
  } else if ((c >= '!' && c <= ',') || c == '/' || c == ':') {
    shifted(kSlashShift, c + 32);
  } else if (c >= 1 && c <= 26) {
    shifted(kDollarShift, c + 64);
  } else if (c >= 27 && c <= 31) {
    shifted(kPercentShift, c + 38);
  } else if (c >= ';' && c <= '?') {
    shifted(kPercentShift, c + 11);
  } else if (c == '@') {
    shifted(kPercentShift, 'V');
  } else if (c >= '[' && c <= '_') {
    shifted(kPercentShift, c - 16);
  } else if (c == '`') {
    shifted(kPercentShift, 'W');
  } else if (c >= '{' && c <= 127) {
    shifted(kPercentShift, c - 43);
  } else {  // NUL, which a low byte of zero in the wide text can produce
    shifted(kPercentShift, 'U');
  }
}

// Symbol values of the characters of kSymbols, by character; -1 for the others.
struct ValueTable {
  std::array<int8_t, 128> value{};
  constexpr ValueTable() {
    value.fill(-1);
    for (size_t i = 0; i < kSymbols.size(); ++i) {
      value[static_cast<size_t>(kSymbols[i])] = static_cast<int8_t>(i);
    }
  }
};
constexpr ValueTable kValues;

int SymbolValue(char c) { return kValues.value[static_cast<unsigned char>(c) & 0x7F]; }

// The module string of each pattern, written as the module alphabet.
struct ModuleTable {
  std::array<std::array<char, 9>, 48> modules{};
  constexpr ModuleTable() {
    for (size_t v = 0; v < kPatterns.size(); ++v) {
      for (size_t m = 0; m < 9; ++m) {
        modules[v][m] = kPatterns[v][m] == '1' ? kNarrowBar : kNarrowSpace;
      }
    }
  }
};
constexpr ModuleTable kModules;

// The weighted sum modulo 47, weights 1, 2, ..., cycle from the rightmost value leftwards.
// The sum of a longest text stays far below the range of an int, so it is reduced once.
int CheckValue(std::string_view values, int weight_cycle) {
  int sum = 0;
  int weight = 1;
  for (size_t i = values.size(); i-- > 0;) {
    sum += values[i] * weight;
    weight = weight == weight_cycle ? 1 : weight + 1;
  }
  return sum % kCheckModulus;
}

}  // namespace

std::optional<std::string> Code93Modules(std::string_view text, bool full_ascii,
                                         bool quiet_zone) {
  for (char c : text) {
    if (!IsAccepted(static_cast<unsigned char>(c), full_ascii)) return std::nullopt;
  }
  std::string values;
  values.reserve(2 * text.size() + 2);
  for (char c : text) AppendExpanded(static_cast<unsigned char>(c), &values);
  // Room for the two check characters and the terminator.
  if (values.size() + 3 > static_cast<size_t>(kCode93BufferSize)) return std::nullopt;
  for (char& c : values) c = static_cast<char>(SymbolValue(c));
  values.push_back(static_cast<char>(CheckValue(values, kCWeightCycle)));
  values.push_back(static_cast<char>(CheckValue(values, kKWeightCycle)));

  const size_t quiet = quiet_zone ? kQuietZoneModules : 0;
  std::string modules(2 * quiet + (values.size() + 2) * 9 + kTerminationBar.size(), kNarrowSpace);
  char* out = modules.data() + quiet;
  auto write = [&out](int value) {
    const std::array<char, 9>& pattern = kModules.modules[static_cast<size_t>(value)];
    out = std::copy(pattern.begin(), pattern.end(), out);
  };
  write(kStartStop);
  for (char value : values) write(value);
  write(kStartStop);
  *out = kNarrowBar;  // the termination bar
  return modules;
}

ModuleString Code93Encoder::GenerateModules() {
  const std::optional<std::string> modules =
      Code93Modules(NarrowText(), full_ascii_, settings().quiet_zone);
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeCode93Encoder(const BarcodeSettings& settings) {
  return std::make_unique<Code93Encoder>(settings, /*full_ascii=*/false);
}

std::unique_ptr<BarcodeEncoder> MakeCode93FullAsciiEncoder(const BarcodeSettings& settings) {
  return std::make_unique<Code93Encoder>(settings, /*full_ascii=*/true);
}

}  // namespace barcodes
