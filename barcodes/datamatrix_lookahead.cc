#include "barcodes/datamatrix_lookahead.h"

#include <algorithm>

namespace barcodes::datamatrix {
namespace {

constexpr int kOne = 12;

int CeilWhole(int v) { return (v + kOne - 1) / kOne * kOne; }
int FloorWhole(int v) { return v / kOne * kOne; }

// How one character moves the ASCII count.
enum class AsciiStep { kHalf, kCeilPlusOne, kFloorPlusOne };

struct Weights {
  AsciiStep ascii;
  std::array<int, 5> others;  // C40, Text, X12, EDIFACT, Base 256, in twelfths
};

// The character is weighed by its low byte, read as a signed value, so bytes
// from 128 up count with the control characters.
Weights WeightsOf(char16_t unit) {
  const int c = static_cast<int8_t>(static_cast<uint8_t>(unit & 0xFF));
  if (c == 13) return {AsciiStep::kCeilPlusOne, {16, 16, 8, 39, 12}};
  if (c >= 'a' && c <= 'z') return {AsciiStep::kCeilPlusOne, {16, 8, 40, 39, 12}};
  if (c < 32 || c > 94) return {AsciiStep::kFloorPlusOne, {16, 16, 40, 39, 12}};
  if (c >= '0' && c <= '9') return {AsciiStep::kHalf, {8, 8, 8, 9, 12}};
  if (c >= 'A' && c <= 'Z') return {AsciiStep::kCeilPlusOne, {8, 16, 8, 9, 12}};
  if (c == '*' || c == '>') return {AsciiStep::kCeilPlusOne, {16, 16, 8, 9, 12}};
  if (c == ' ') return {AsciiStep::kCeilPlusOne, {8, 8, 8, 9, 12}};
  return {AsciiStep::kCeilPlusOne, {16, 16, 40, 9, 12}};
}

int ApplyAscii(AsciiStep step, int count) {
  switch (step) {
    case AsciiStep::kHalf: return count + kOne / 2;
    case AsciiStep::kCeilPlusOne: return CeilWhole(count) + kOne;
    case AsciiStep::kFloorPlusOne: return FloorWhole(count) + kOne;
  }
  return count;
}

}  // namespace

LookAhead::LookAhead(std::u16string_view text) : suffix_(text.size() + 1) {
  suffix_[text.size()] = {{0, 0, 0, 0, 0}, 0, kOne / 2};
  for (size_t i = text.size(); i-- > 0;) {
    const Weights w = WeightsOf(text[i]);
    const Suffix& next = suffix_[i + 1];
    Suffix& here = suffix_[i];
    for (int k = 0; k < kColumns; ++k) here.sums[k] = next.sums[k] + w.others[k];
    // The rest of the text shifts a whole-number start by that same amount,
    // so only the fractional part of the count after this step matters.
    auto rest = [&next](int count) {
      const int whole = FloorWhole(count);
      return (count == whole ? next.ascii_from_whole : next.ascii_from_half) + whole;
    };
    here.ascii_from_whole = rest(ApplyAscii(w.ascii, 0));
    here.ascii_from_half = rest(ApplyAscii(w.ascii, kOne / 2));
  }
}

Mode LookAhead::Choose(size_t pos, Mode current) const {
  const Suffix& s = suffix_[std::min(pos, suffix_.size() - 1)];
  // Start counts: the current mode costs nothing, ASCII one unlatch, the
  // rest an unlatch and a latch.
  int ascii_start = kOne;
  std::array<int, kColumns> start = {2 * kOne, 2 * kOne, 2 * kOne, 2 * kOne, 2 * kOne};
  switch (current) {
    case Mode::kAscii: ascii_start = 0; start = {kOne, kOne, kOne, kOne, kOne}; break;
    case Mode::kC40: start[kC40Col] = 0; break;
    case Mode::kText: start[kTextCol] = 0; break;
    case Mode::kX12: start[kX12Col] = 0; break;
    case Mode::kEdifact: start[kEdifactCol] = 0; break;
    case Mode::kBase256: start[kBase256Col] = 0; break;
  }
  const int ascii = CeilWhole(s.ascii_from_whole + ascii_start);
  std::array<int, kColumns> n;
  for (int k = 0; k < kColumns; ++k) n[k] = CeilWhole(start[k] + s.sums[k]);

  const int c40 = n[kC40Col], text = n[kTextCol], x12 = n[kX12Col];
  const int edifact = n[kEdifactCol], base256 = n[kBase256Col];
  if (ascii <= std::min({c40, text, x12, edifact, base256})) return Mode::kAscii;
  if (base256 < std::min({ascii, c40, text, x12, edifact})) return Mode::kBase256;
  if (edifact < std::min({ascii, c40, text, x12, base256})) return Mode::kEdifact;
  if (text < std::min({ascii, c40, x12, edifact, base256})) return Mode::kText;
  if (x12 < std::min({ascii, c40, text, edifact, base256})) return Mode::kX12;
  return Mode::kC40;
}

}  // namespace barcodes::datamatrix
