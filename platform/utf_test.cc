/*
 * Pins both conversions at their edges. Malformed UTF-8 must give one U+FFFD for each rejected
 * byte, while broken UTF-16 must give no result. The round trip alone would miss mistakes that
 * cancel out between the two directions, so one result is also compared with fixed bytes.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct Utf8Case {
  const char* name;
  // A string rather than a pointer, so that the embedded NUL case keeps its full length.
  std::string utf8;
  std::u16string utf16;
};

TEST(UtfTest, Utf8ToUtf16) {
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii", "Laser 1", u"Laser 1"},
      {"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated at end", "ab\xE2\x82", u"ab\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(UtfTest, Utf16ToUtf8RoundTrip) {
  // Together these reach all four UTF-8 lengths, with U+FFFF as the last three-byte value and
  // U+10FFFF as the highest code allowed.
  const std::u16string texts[] = {u"", u"abc", u"\u00FC\u20AC\U0001F600\U0010FFFF", u"\uFFFF"};
  for (const auto& text : texts) {
    auto utf8 = Utf16ToUtf8(text);
    ASSERT_TRUE(utf8.has_value());
    EXPECT_EQ(Utf8ToUtf16(*utf8), text);
  }
  EXPECT_EQ(*Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(UtfTest, BrokenSurrogatesGiveNoText) {
  const std::u16string broken[] = {
      std::u16string(1, char16_t(0xD800)),                       // lone high at end
      std::u16string{char16_t(0xD800), u'a'},                    // high followed by non-low
      std::u16string{char16_t(0xDC00), char16_t(0xD800)},        // reversed pair
      std::u16string{u'x', char16_t(0xDFFF)},                    // lone low
  };
  for (const auto& text : broken) EXPECT_FALSE(Utf16ToUtf8(text).has_value());
}

}  // namespace
}  // namespace vantrel
