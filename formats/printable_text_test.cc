// Bytes from files as messages print them: terminal controls escaped, UTF-8 text kept.
#include "formats/printable_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(PrintableTextTest, ControlsAndBrokenUtf8AreEscapedAndTextIsKept) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"LINE 1.2", "LINE 1.2"},
      {"\x1b[2J\a\r\n\t", "\\x1b[2J\\x07\\x0d\\x0a\\x09"},
      {"a\\b", "a\\\\b"},
      {"\x7f", "\\x7f"},
      {"Ma\xc3\x9f 20\xc2\xb0 \xe2\x82\xac \xf0\x9f\x94\xa9", "Ma\xc3\x9f 20\xc2\xb0 \xe2\x82\xac \xf0\x9f\x94\xa9"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},  // U+009B, the 8-bit CSI
      {"\xc3", "\\xc3"},                   // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},          // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {std::string_view("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
  EXPECT_EQ(PrintableText("abcdef", 3), "abc...");
}

}  // namespace
}  // namespace vantrel
