// The EAN/UPC family: EAN-13 (type 3), EAN-8 (12), UPC-A (9) and UPC-E (10), each also with a
// 2-digit add-on (15, 17, 13, 19) or a 5-digit add-on (16, 18, 14, 20). Fixed-module symbols;
// the text is the main data without its check digit, followed directly by the add-on digits.
#ifndef BARCODES_EAN_UPC_H_
#define BARCODES_EAN_UPC_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "barcodes/encoder.h"

namespace barcodes {

enum class EanUpcSymbol { kEan13, kEan8, kUpcA, kUpcE };

// One member of the family: the main symbol, its data digits (without check digit), the
// add-on length (0, 2 or 5) and the quiet zones written when the settings ask for them.
struct EanUpcMember {
  EanUpcSymbol symbol;
  int main_digits;
  int add_on_digits;
  int left_quiet_zone;
  int right_quiet_zone;
};

// The member for a barcode type number, or nothing for a type outside the family.
std::optional<EanUpcMember> EanUpcMemberForType(int32_t type);

class EanUpcEncoder final : public BarcodeEncoder {
 public:
  EanUpcEncoder(const BarcodeSettings& settings, const EanUpcMember& member)
      : BarcodeEncoder(settings), member_(member) {}
  ModuleString GenerateModules() override;

 private:
  const EanUpcMember member_;
};

// The module string of text, or nothing when text is not exactly the member's number of
// digits (for UPC-E, with a number system of 0 or 1).
std::optional<std::string> EanUpcModules(std::string_view text, const EanUpcMember& member,
                                         bool quiet_zone);

// The modulo-10 check digit over digits (all '0'-'9'): weight 3 on the rightmost digit,
// then 1, 3, ... leftwards. The same rule serves EAN-13, EAN-8 and UPC-A/E.
int EanCheckDigit(std::string_view digits);

// The 11-digit UPC-A form of a UPC-E text: number system and six digits, all '0'-'9'.
std::string ExpandUpcE(std::string_view upce);

}  // namespace barcodes

#endif  // BARCODES_EAN_UPC_H_
