// The encodation look-ahead: which mode the rest of a text favours.
#ifndef BARCODES_DATAMATRIX_LOOKAHEAD_H_
#define BARCODES_DATAMATRIX_LOOKAHEAD_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace barcodes::datamatrix {

// Encodation modes, numbered as the look-ahead ranks them.
enum class Mode : uint8_t { kAscii = 1, kBase256 = 2, kEdifact = 3, kText = 4, kX12 = 5, kC40 = 6 };

// The look-ahead always weighs every character from the position to the end
// of the text. Every weight but ASCII's is a plain sum, and ASCII's running
// count moves by whole steps alike for every whole start, so one backward
// pass over the text answers each later question in constant time.
class LookAhead {
 public:
  // `text` must outlive the object.
  explicit LookAhead(std::u16string_view text);

  // The mode the look-ahead picks for the characters from `pos` (at most the
  // text length) when the encoder is in `current`.
  Mode Choose(size_t pos, Mode current) const;

 private:
  // Counts are kept in twelfths so thirds, quarters and halves stay exact.
  enum Column { kC40Col, kTextCol, kX12Col, kEdifactCol, kBase256Col, kColumns };

  struct Suffix {
    std::array<int32_t, kColumns> sums;  // weights of the characters from here on
    int32_t ascii_from_whole;            // ASCII count reached from a start of 0
    int32_t ascii_from_half;             // ASCII count reached from a start of 1/2
  };

  std::vector<Suffix> suffix_;  // one entry per position, plus the end
};

}  // namespace barcodes::datamatrix

#endif  // BARCODES_DATAMATRIX_LOOKAHEAD_H_
