/*
 * Builds the printable copy in one pass, where a helper validates each multi-byte sequence and its
 * 0 sends a single byte to the escape branch.
 */
#include "formats/printable_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vantrel {
namespace {

// The length of the well-formed UTF-8 sequence at text[at] for a code point from U+00A0 up, or 0.
size_t PrintableSequence(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // Leads above 0xF4 fall into the 3-byte case here and are refused by the next test.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // Keeps the lead's payload bits: for 0xE2, length 3 gives mask 0x0F and leaves 2.
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // Indexed by length; 0xA0 instead of 0x80 keeps out the C1 controls.
  static constexpr uint32_t kSmallest[5] = {0, 0, 0xA0, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text, size_t limit) {
  std::string out;
  size_t end = std::min(text.size(), limit);
  for (size_t at = 0; at < end;) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
      ++at;
    } else if (c == '\\') {
      // Doubled so that a literal backslash can't pass for an escape.
      out += "\\\\";
      ++at;
    } else if (size_t length = c >= 0x80 ? PrintableSequence(text, at) : 0; length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
      // Only one byte is consumed, so the byte after a bad lead is judged afresh.
      ++at;
    }
  }
  if (end < text.size()) out += "...";
  return out;
}

}  // namespace vantrel
