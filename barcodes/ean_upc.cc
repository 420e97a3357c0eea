/*
 * Turns digit strings into the module patterns of EAN-13, EAN-8, UPC-A and UPC-E, with an optional
 * add-on of two or five digits. MakeEanUpcEncoder maps a barcode type to a member record, and the
 * encoder passes that record with its text to EanUpcModules. There the text is validated and split
 * once, the check digit is computed, and the pieces are appended from left to right to one string.
 * The append helpers rely on that validation and check nothing themselves.
 */
#include "barcodes/ean_upc.h"

#include <algorithm>
#include <array>

#include "barcodes/encoders.h"
#include "barcodes/module_writer.h"

namespace barcodes {
namespace {

using DigitPatterns = std::array<std::string_view, 10>;

// Number sets A (odd parity), B (even parity) and C, seven modules per digit.
constexpr DigitPatterns kSetA = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                 "0110001", "0101111", "0111011", "0110111", "0001011"};
// Each pattern is the set C one read backwards: digit 0 is 1110010 there and 0100111 here.
constexpr DigitPatterns kSetB = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                 "0111001", "0000101", "0010001", "0001001", "0010111"};
// The complement of set A, so these digits begin dark and end light, while those of sets A and B
// begin light and end dark.
constexpr DigitPatterns kSetC = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                 "1001110", "1010000", "1000100", "1001000", "1110100"};

// Parity patterns: "0" set A, "1" set B.
constexpr DigitPatterns kEan13LeadParity = {"000000", "001011", "001101", "001110", "010011",
                                            "011001", "011100", "010101", "010110", "011010"};
constexpr DigitPatterns kUpcEParityNs0 = {"111000", "110100", "110010", "110001", "101100",
                                          "100110", "100011", "101010", "101001", "100101"};
// Entry by entry the complement of the number system 0 table: check digit 4 gives 010011 here and
// 101100 there.
constexpr DigitPatterns kUpcEParityNs1 = {"000111", "001011", "001101", "001110", "010011",
                                          "011001", "011100", "010101", "010110", "011010"};
constexpr std::array<std::string_view, 4> kAddOn2Parity = {"00", "01", "10", "11"};
constexpr DigitPatterns kAddOn5Parity = {"11000", "10100", "10010", "10001", "01100",
                                         "00110", "00011", "01010", "01001", "00101"};

constexpr std::string_view kNormalGuard = "101";
// Begins light because the set A or B digit before it ends dark, and ends light because the set C
// digit after it begins dark. The UPC-E end guard and the add-on delineator begin light for the
// same reason.
constexpr std::string_view kCentreGuard = "01010";
constexpr std::string_view kUpcEEndGuard = "010101";
constexpr std::string_view kAddOnStart = "1011";
constexpr std::string_view kAddOnDelineator = "01";
constexpr int kAddOnGap = 8;
constexpr int kCheckModulus = 10;

// The character must be '0' to '9'; the result indexes the pattern tables without a further check.
int DigitAt(std::string_view digits, size_t i) { return digits[i] - '0'; }

// Appends digits[i] in set A or B as parity[i] says.
void AppendWithParity(std::string* out, std::string_view digits, std::string_view parity) {
  // `parity` must be at least as long as `digits`; a character other than '1' selects set A.
  for (size_t i = 0; i < digits.size(); ++i) {
    const DigitPatterns& set = parity[i] == '1' ? kSetB : kSetA;
    AppendModules(out, set[DigitAt(digits, i)]);
  }
}

void AppendSetC(std::string* out, std::string_view digits) {
  for (size_t i = 0; i < digits.size(); ++i) AppendModules(out, kSetC[DigitAt(digits, i)]);
}

// 13 digits, the check digit included.
void AppendEan13(std::string* out, std::string_view digits) {
  AppendModules(out, kNormalGuard);
  // The first digit has no bars of its own and shows only in the parity of the next six: a leading
  // 5 selects 011001. The whole symbol is 3 + 42 + 5 + 42 + 3 = 95 modules.
  AppendWithParity(out, digits.substr(1, 6), kEan13LeadParity[DigitAt(digits, 0)]);
  AppendModules(out, kCentreGuard);
  AppendSetC(out, digits.substr(7, 6));
  AppendModules(out, kNormalGuard);
}

// 8 digits, the check digit included.
void AppendEan8(std::string* out, std::string_view digits) {
  AppendModules(out, kNormalGuard);
  AppendWithParity(out, digits.substr(0, 4), "0000");
  AppendModules(out, kCentreGuard);
  AppendSetC(out, digits.substr(4, 4));
  AppendModules(out, kNormalGuard);
}

// Number system and six digits; the check digit is not drawn but chooses the parity.
void AppendUpcE(std::string* out, std::string_view upce) {
  // The check digit belongs to the expanded number, not to the seven digits given. 0425261 expands
  // to 04210000526, whose check digit is 4, so number system 0 draws 425261 with parity 101100.
  const int check = EanCheckDigit(ExpandUpcE(upce));
  const DigitPatterns& parity = DigitAt(upce, 0) == 0 ? kUpcEParityNs0 : kUpcEParityNs1;
  AppendModules(out, kNormalGuard);
  AppendWithParity(out, upce.substr(1, 6), parity[check]);
  AppendModules(out, kUpcEEndGuard);
}

void AppendAddOn(std::string* out, std::string_view digits) {
  std::string_view parity;
  if (digits.size() == 2) {
    // The parity carries the add-on's only check: 53 % 4 = 1 gives "01", so 5 is drawn in set A
    // and 3 in set B.
    parity = kAddOn2Parity[(10 * DigitAt(digits, 0) + DigitAt(digits, 1)) % 4];
  } else {
    const int odd = DigitAt(digits, 0) + DigitAt(digits, 2) + DigitAt(digits, 4);
    const int even = DigitAt(digits, 1) + DigitAt(digits, 3);
    // For 52495 the sums are 14 and 11, and 3 * 14 + 9 * 11 = 141 leaves 1, which selects 10100.
    parity = kAddOn5Parity[(3 * odd + 9 * even) % kCheckModulus];
  }
  AppendNarrowSpaces(out, kAddOnGap);
  AppendModules(out, kAddOnStart);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0) AppendModules(out, kAddOnDelineator);
    AppendWithParity(out, digits.substr(i, 1), parity.substr(i, 1));
  }
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<EanUpcMember> EanUpcMemberForType(int32_t type) {
  using S = EanUpcSymbol;
  // The numbers are the main digits without the check digit, the add-on digits, and the left and
  // right quiet zones in modules.
  switch (type) {
    case kBarcodeEan13: return EanUpcMember{S::kEan13, 12, 0, 11, 7};
    case kBarcodeEan13AddOn2: return EanUpcMember{S::kEan13, 12, 2, 11, 7};
    case kBarcodeEan13AddOn5: return EanUpcMember{S::kEan13, 12, 5, 11, 7};
    case kBarcodeEan8: return EanUpcMember{S::kEan8, 7, 0, 7, 7};
    case kBarcodeEan8AddOn2: return EanUpcMember{S::kEan8, 7, 2, 7, 7};
    case kBarcodeEan8AddOn5: return EanUpcMember{S::kEan8, 7, 5, 7, 7};
    case kBarcodeUpcA: return EanUpcMember{S::kUpcA, 11, 0, 9, 9};
    case kBarcodeUpcAAddOn2: return EanUpcMember{S::kUpcA, 11, 2, 9, 9};
    case kBarcodeUpcAAddOn5: return EanUpcMember{S::kUpcA, 11, 5, 9, 9};
    case kBarcodeUpcE: return EanUpcMember{S::kUpcE, 7, 0, 9, 7};
    case kBarcodeUpcEAddOn2: return EanUpcMember{S::kUpcE, 7, 2, 9, 7};
    case kBarcodeUpcEAddOn5: return EanUpcMember{S::kUpcE, 7, 5, 9, 7};
    default: return std::nullopt;
  }
}

int EanCheckDigit(std::string_view digits) {
  int sum = 0;
  int weight = 3;
  // Weights run 3, 1, 3, ... from the right, so a leading zero does not change the result.
  // 590123412345 sums to 83, which gives check digit 7.
  for (size_t i = digits.size(); i-- > 0;) {
    sum += weight * DigitAt(digits, i);
    weight = 4 - weight;
  }
  // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
  return (kCheckModulus - sum % kCheckModulus) % kCheckModulus;
}

std::string ExpandUpcE(std::string_view upce) {
  const std::string_view ns = upce.substr(0, 1);
  const std::string_view d = upce.substr(1, 6);
  std::string expanded(ns);
  // The last digit tells where the dropped zeros go back. Each branch yields 11 digits, the UPC-A
  // length without its check digit; a final 3, for example, gives 1 + 3 + 5 zeros + 2.
  switch (d[5]) {
    case '0': case '1': case '2':
      expanded.append(d.substr(0, 2)).push_back(d[5]);
      expanded.append("0000").append(d.substr(2, 3));
      break;
    case '3':
      expanded.append(d.substr(0, 3)).append("00000").append(d.substr(3, 2));
      break;
    case '4':
      expanded.append(d.substr(0, 4)).append("00000").append(d.substr(4, 1));
      break;
    default:
      expanded.append(d.substr(0, 5)).append("0000").push_back(d[5]);
      break;
  }
  return expanded;
}

std::optional<std::string> EanUpcModules(std::string_view text, const EanUpcMember& member,
                                         bool quiet_zone) {
  const size_t main_digits = static_cast<size_t>(member.main_digits);
  if (text.size() != main_digits + static_cast<size_t>(member.add_on_digits) ||
      !AllDigits(text)) {
    return std::nullopt;
  }
  const std::string_view data = text.substr(0, main_digits);
  const std::string_view add_on = text.substr(main_digits);
  // There are parity tables for number systems 0 and 1 only; without this test another digit would
  // be drawn with the table for 1.
  if (member.symbol == EanUpcSymbol::kUpcE && data[0] != '0' && data[0] != '1') {
    return std::nullopt;
  }

  std::string modules;
  if (quiet_zone) AppendNarrowSpaces(&modules, member.left_quiet_zone);
  switch (member.symbol) {
    case EanUpcSymbol::kEan13:
    case EanUpcSymbol::kUpcA: {
      // UPC-A is drawn as EAN-13 with a leading 0, which selects set A for the whole left half.
      std::string digits = member.symbol == EanUpcSymbol::kUpcA ? "0" : "";
      digits.append(data);
      digits.push_back(static_cast<char>('0' + EanCheckDigit(digits)));
      AppendEan13(&modules, digits);
      break;
    }
    case EanUpcSymbol::kEan8: {
      std::string digits(data);
      digits.push_back(static_cast<char>('0' + EanCheckDigit(digits)));
      AppendEan8(&modules, digits);
      break;
    }
    case EanUpcSymbol::kUpcE:
      AppendUpcE(&modules, data);
      break;
  }
  // The add-on comes before the right quiet zone, so that zone closes the combined symbol and only
  // the add-on gap separates the two parts.
  if (!add_on.empty()) AppendAddOn(&modules, add_on);
  if (quiet_zone) AppendNarrowSpaces(&modules, member.right_quiet_zone);
  return modules;
}

ModuleString EanUpcEncoder::GenerateModules() {
  const std::optional<std::string> modules =
      EanUpcModules(NarrowText(), member_, settings().quiet_zone);
  // Text of the wrong length or with a non-digit ends here as a null result, not as a partial
  // symbol.
  return modules ? MakeModuleString(*modules) : nullptr;
}

std::unique_ptr<BarcodeEncoder> MakeEanUpcEncoder(int32_t type, const BarcodeSettings& settings) {
  const std::optional<EanUpcMember> member = EanUpcMemberForType(type);
  if (!member) return nullptr;
  return std::make_unique<EanUpcEncoder>(settings, *member);
}

}  // namespace barcodes
