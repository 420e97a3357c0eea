/*
 * Matches font names across encodings and turns a raw font data block into a Font. ReadFontBlock
 * looks at the start of the payload to choose between the Hershey and the outline reader. SameName
 * walks a UTF-16 and a UTF-8 string side by side, one code point at a time, folding the case of
 * ASCII letters only.
 */
#include "glyphant/font.h"

#include <cstring>

#include "glyphant/glyphant.h"
#include "glyphant/hershey_font.h"
#include "glyphant/outline_font.h"

namespace glyphant {

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Decodes one UTF-8 sequence at text[*pos]; malformed bytes decode as themselves and never
// match a name written in UTF-16.
char32_t NextUtf8(std::string_view text, size_t* pos) {
  unsigned char lead = static_cast<unsigned char>(text[(*pos)++]);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // A sequence cut off by the end gives a value that no UTF-16 input decodes to, so the
    // comparison fails.
    if (*pos >= text.size()) return 0xFFFFFFFF;
    c = c << 6 | (static_cast<unsigned char>(text[(*pos)++]) & 0x3F);
  }
  return c;
}

}  // namespace

bool SameName(std::u16string_view requested, std::string_view known) {
  size_t k = 0;
  size_t r = 0;
  while (r < requested.size() && k < known.size()) {
    char32_t want = NextUtf8(known, &k);
    char32_t have = requested[r++];
    if (have >= 0xD800 && have < 0xDC00 && r < requested.size()) {
      // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      have = 0x10000 + ((have - 0xD800) << 10) + (requested[r++] - 0xDC00);
    }
    if (want < 0x10000 && have < 0x10000) {
      if (FoldAscii(char16_t(want)) != FoldAscii(char16_t(have))) return false;
    } else if (want != have) {
      return false;
    }
  }
  // Both names must be used up, or "DejaVu" would match "DejaVu Sans".
  return r == requested.size() && k == known.size();
}

std::unique_ptr<Font> ReadFontBlock(const uint8_t* block) {
  if (block == nullptr) return nullptr;
  uint32_t size = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                  uint32_t(block[3]) << 24;
  const uint8_t* data = block + 4;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kTag = GLYPHANT_HERSHEY_TAG;
  if (text.starts_with(kTag)) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos || end == kTag.size()) return nullptr;
    std::string name(text.substr(kTag.size(), end - kTag.size()));
    if (!name.empty() && name.back() == '\r') name.pop_back();
    return HersheyFont::Parse(std::move(name), text.substr(end + 1));
  }
  return OutlineFont::Open(data, size);
}

}  // namespace glyphant
