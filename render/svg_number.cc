#include "render/svg_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vantrel {

namespace {

// "00" to "99", each two characters.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// Most values times 10^4 lie far enough from a half that the rounded product rounds to the same
// integer as the exact one: those are written from that integer. The rest (near ties, huge
// values, non-finite ones) go through std::to_chars, whose fixed format is printf's.
char* FormatFixed4(double value, char* out, char* limit) {
  const double scaled = value * 1e4;
  // Rounded to the nearest integer, ties to even, as nearbyint does in the default rounding
  // mode: adding and taking away 1.5 * 2^52 leaves no fraction below 2^51, and costs no call.
  constexpr double kRound = 6755399441055744.0;
  const double whole = std::fabs(scaled) < 1e9 ? (scaled + kRound) - kRound : scaled;
  // fl(value * 10^4) is within 2^-23 of the exact product below 2^30, so a product further
  // than 10^-6 from a half rounds to the same integer as the exact one does.
  if (!(std::fabs(scaled) < 1e9) || std::fabs(std::fabs(scaled - whole) - 0.5) < 1e-6 ||
      limit - out < kFixed4Room) {
    std::to_chars_result written = std::to_chars(out, limit, value, std::chars_format::fixed, 4);
    if (written.ec == std::errc()) return written.ptr;
    if (limit - out < 1) return out;
    // Too long for the room: cut short, as printf into a buffer of that size would be.
    const int length = std::snprintf(out, static_cast<size_t>(limit - out), "%.4f", value);
    return out + std::min<ptrdiff_t>(length, limit - out - 1);
  }
  if (std::signbit(value)) *out++ = '-';  // "-0.0000" for a small negative, as printf
  // Below 10^9 the units fit 32 bits; the four decimals go as two pairs of digits.
  const uint32_t units = static_cast<uint32_t>(std::fabs(whole));
  out = std::to_chars(out, limit, units / 10000).ptr;
  const uint32_t fraction = units % 10000;
  out[0] = '.';
  std::memcpy(out + 1, kDigitPairs + 2 * (fraction / 100), 2);
  std::memcpy(out + 3, kDigitPairs + 2 * (fraction % 100), 2);
  return out + 5;
}

}  // namespace vantrel
