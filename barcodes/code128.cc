/*
 * Turns a text into a string of Code 128 modules. GenerateModules checks the narrowed text, lets
 * the subclass's BuildCodewords fill the codeword list, appends the check codeword computed over
 * that list, and draws the result from a pattern table built at compile time. The order matters,
 * since each step reads what the one before left in codewords_ and count_. The subclasses differ
 * in when they switch between the code sets.
 */
#include "barcodes/code128.h"

#include <algorithm>
#include <memory>

#include "barcodes/encoders.h"

namespace barcodes {
namespace {

// Element widths (bar, space, bar, space, bar, space) of values 0 to 105 as ISO/IEC 15417
// lists them, and the stop character less its final bar.
constexpr const char* kWidths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "233111",
};

constexpr int kPatternModules = 11;

struct PatternTable {
  char patterns[107][kPatternModules + 1];
};

// Spells out each row's widths as modules, bar first: "212222" becomes 11011001100. A row must add
// up to 11; a larger sum would write outside the row, which a constant expression does not allow,
// so the build would fail.
constexpr PatternTable BuildPatternTable() {
  PatternTable table{};
  for (int value = 0; value < 107; ++value) {
    int module = 0;
    for (int element = 0; element < 6; ++element) {
      char dark = element % 2 == 0 ? '1' : '0';
      for (int n = 0; n < kWidths[value][element] - '0'; ++n) table.patterns[value][module++] = dark;
    }
    table.patterns[value][module] = '\0';
  }
  return table;
}

constexpr PatternTable kPatterns = BuildPatternTable();

// Ties the table to the codeword constants: a row left out further up would shift these two and
// stop the build.
static_assert(std::string_view(kPatterns.patterns[kCode128Stop]) == "11000111010");
static_assert(std::string_view(kPatterns.patterns[kCode128StartB]) == "11010010000");

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text[pos] and text[pos + 1] exist and are both digits.
bool DigitPairAt(std::string_view text, size_t pos) {
  // The length is tested first, so pos may also lie at the end of the text.
  return pos + 1 < text.size() && IsDigit(text[pos]) && IsDigit(text[pos + 1]);
}

bool FourDigitsAt(std::string_view text, size_t pos) {
  return DigitPairAt(text, pos) && DigitPairAt(text, pos + 2);
}

size_t DigitRunAt(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - pos;
}

// Serves set A too, where characters 32 to 95 have the same values as in set B: 'A' is 33 in both.
int SetBValue(char c) { return static_cast<unsigned char>(c) - 32; }

int PairValue(std::string_view text, size_t pos) {
  return 10 * (text[pos] - '0') + (text[pos + 1] - '0');
}

// Set A holds no lower-case letters and no DEL; those need set B.
bool NeedsSetB(char c) { return static_cast<unsigned char>(c) >= 96; }

bool IsAcceptedText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    // Read as signed, bytes 128 to 255 are negative, so one comparison refuses them together with
    // the control characters: 0xE9 is -23.
    if (static_cast<signed char>(c) < 32) return false;
  }
  return true;
}

}  // namespace

std::string_view Code128Pattern(int value) {
  if (value < 0 || value > kCode128Stop) return {};
  return kPatterns.patterns[value];
}

ModuleString Code128Base::GenerateModules() {
  std::string text = NarrowText();
  if (!IsAcceptedText(text)) return nullptr;
  count_ = 0;
  BuildCodewords(text);
  AppendCheckCodeword();
  return WriteModules();
}

// The start codeword weighs 1, as does the first one after it; later ones weigh their position.
// "1234" in set C gives 105 + 12 + 2 x 34 = 185, and 185 mod 103 = 82. Reducing at each step
// leaves the same remainder.
void Code128Base::AppendCheckCodeword() {
  int sum = codewords_[0];
  for (int i = 1; i < count_; ++i) sum = (sum + codewords_[i] * i) % kCode128Modulus;
  Emit(sum % kCode128Modulus);
}

ModuleString Code128Base::WriteModules() const {
  const int quiet = settings().quiet_zone ? kQuietZoneModules : 0;
  // The added 1 is the stop pattern and the 2 its final bar, which the table leaves out. "1234"
  // makes 4 codewords with start and check, so 5 x 11 + 2 = 57 modules, or 77 with quiet zones.
  // The writes below rely on this count.
  const size_t length = 2 * quiet + (count_ + 1) * kPatternModules + 2;
  ModuleString modules(new char[length + 1]);
  char* out = modules.get();
  out = std::fill_n(out, quiet, kNarrowSpace);
  auto write_pattern = [&out](int value) {
    for (char module : Code128Pattern(value)) *out++ = module == '1' ? kNarrowBar : kNarrowSpace;
  };
  for (int i = 0; i < count_; ++i) write_pattern(codewords_[i]);
  write_pattern(kCode128Stop);
  out = std::fill_n(out, 2, kNarrowBar);
  out = std::fill_n(out, quiet, kNarrowSpace);
  *out = '\0';
  return modules;
}

void Code128BEncoder::BuildCodewords(std::string_view text) {
  Emit(kCode128StartB);
  for (size_t pos = 0; pos < text.size() && !Full(); ++pos) Emit(SetBValue(text[pos]));
}

void Code128CEncoder::BuildCodewords(std::string_view text) {
  size_t pos = 0;
  if (DigitPairAt(text, 0)) {
    Emit(kCode128StartC);
    while (!Full() && DigitPairAt(text, pos)) {
      Emit(PairValue(text, pos));
      pos += 2;
    }
    if (Full() || pos == text.size()) return;
    Emit(kCode128CodeB);
    // Written here and not in the loop below, which would stop at 80 codewords and leave the
    // switch without its character.
    Emit(SetBValue(text[pos++]));
  } else {
    Emit(kCode128StartB);
  }
  for (; pos < text.size() && !Full(); ++pos) Emit(SetBValue(text[pos]));
}

void Code128AEncoder::BuildCodewords(std::string_view text) {
  // Reading text[0] relies on GenerateModules having refused the empty text.
  bool set_b = NeedsSetB(text[0]);
  Emit(set_b ? kCode128StartB : kCode128StartA);
  for (size_t pos = 0; pos < text.size() && !Full(); ++pos) {
    Emit(SetBValue(text[pos]));
    // Looks one character ahead so that the switch stands just before the character that needs it.
    if (!set_b && pos + 1 < text.size() && NeedsSetB(text[pos + 1])) {
      Emit(kCode128CodeB);
      set_b = true;
    }
  }
}

void Code128Encoder::BuildCodewords(std::string_view text) {
  // The split matters for "12": BuildShort gives start C and 12, while BuildLong, which wants four
  // digits to start in set C, would give start B, 17, 18.
  if (text.size() < 4) {
    BuildShort(text);
  } else {
    BuildLong(text);
  }
}

void Code128Encoder::BuildShort(std::string_view text) {
  bool set_c = text.size() == 2 && DigitPairAt(text, 0);
  Emit(set_c ? kCode128StartC : kCode128StartB);
  size_t pos = 0;
  while (pos < text.size() && !Full()) {
    if (set_c && DigitPairAt(text, pos)) {
      Emit(PairValue(text, pos));
      pos += 2;
      continue;
    }
    if (set_c) {  // not reached from the start rules; kept so set C never takes a non-pair
      Emit(kCode128CodeB);
      set_c = false;
    }
    Emit(SetBValue(text[pos++]));
    if (DigitPairAt(text, pos)) {
      Emit(kCode128CodeC);
      set_c = true;
    }
  }
}

// A step writes one character or pair and at most one switch, so a step begun with 79 codewords
// can end with 81, one past the limit.
void Code128Encoder::BuildLong(std::string_view text) {
  bool set_c = FourDigitsAt(text, 0);
  Emit(set_c ? kCode128StartC : kCode128StartB);
  size_t pos = 0;
  while (pos < text.size() && !Full()) {
    const bool began_in_c = set_c;
    if (!set_c) {
      Emit(SetBValue(text[pos++]));
    } else if (DigitPairAt(text, pos)) {
      Emit(PairValue(text, pos));
      pos += 2;
    } else {
      // A lone digit or a non-digit ends the run: set B for the next character.
      Emit(kCode128CodeB);
      set_c = false;
      Emit(SetBValue(text[pos++]));
      // Skips the look-ahead, where began_in_c is still true: in "12345ab" it would see the "a"
      // after the 5 and write a second switch to set B.
      continue;
    }
    const size_t remaining = text.size() - pos;
    if (!began_in_c) {
      // An odd digit run takes one more character in set B first, so that set C gets pairs.
      bool long_even_run = remaining >= 4 && FourDigitsAt(text, pos) && DigitRunAt(text, pos) % 2 == 0;
      // At the end of the text a switch and a pair take two codewords, the same as two digits in
      // set B. In "a12b" the switch back would make it three, so that pair stays in set B.
      bool last_pair = remaining == 2 && DigitPairAt(text, pos);
      if (long_even_run || last_pair) {
        Emit(kCode128CodeC);
        set_c = true;
      }
    } else if (remaining >= 2 && !IsDigit(text[pos])) {
      // Done only when the next character is no digit. A digit stays in set C for the next step,
      // which pairs it or, if it is alone, switches then.
      Emit(kCode128CodeB);
      set_c = false;
    }
  }
}

std::unique_ptr<BarcodeEncoder> MakeCode128Encoder(const BarcodeSettings& settings) {
  return std::make_unique<Code128Encoder>(settings);
}
std::unique_ptr<BarcodeEncoder> MakeCode128AEncoder(const BarcodeSettings& settings) {
  return std::make_unique<Code128AEncoder>(settings);
}
std::unique_ptr<BarcodeEncoder> MakeCode128BEncoder(const BarcodeSettings& settings) {
  return std::make_unique<Code128BEncoder>(settings);
}
std::unique_ptr<BarcodeEncoder> MakeCode128CEncoder(const BarcodeSettings& settings) {
  return std::make_unique<Code128CEncoder>(settings);
}

}  // namespace barcodes
