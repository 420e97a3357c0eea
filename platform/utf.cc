/*
 * Converts between UTF-8 and UTF-16, with a different answer to bad input in each direction.
 * DecodeSequence alone judges what is well-formed UTF-8: Utf8ToUtf16 replaces what it rejects and
 * goes on, while FindInvalidUtf8 stops there, so the two agree. Utf16ToUtf8 drops the whole result
 * at the first unpaired surrogate.
 */
#include "platform/utf.h"

#include <cstdint>

namespace vantrel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one well-formed sequence at text[pos]; returns its length, or 0 when it is malformed.
size_t DecodeSequence(std::string_view text, size_t pos, uint32_t* code) {
  // The lead byte is read unchecked, so pos must be below text.size(), as both callers' loops
  // ensure.
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  size_t length;
  uint32_t value, minimum;
  if (lead < 0x80) { *code = lead; return 1; }
  // minimum is the smallest value that needs this length. C0 AF decodes to 0x2F, below 0x80, and
  // is refused as overlong after the loop.
  if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; minimum = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
  else return 0;
  if (text.size() - pos < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    uint32_t code = 0;
    size_t length = DecodeSequence(utf8, pos, &code);
    if (length == 0) {
      out.push_back(kReplacement);
      // Stepping one byte, not the announced length, keeps a valid character that follows a bad
      // lead byte.
      ++pos;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: its upper bits 0x3D give D83D and its low ten bits 0x200 give DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    pos += length;
  }
  return out;
}

size_t FindInvalidUtf8(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    uint32_t code = 0;
    size_t length = DecodeSequence(utf8, pos, &code);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t code = utf16[i];
    // A low surrogate met here has no high one before it, because a valid pair is consumed whole
    // by the ++i below.
    if (code >= 0xDC00 && code <= 0xDFFF) return std::nullopt;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return std::nullopt;
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

}  // namespace vantrel
