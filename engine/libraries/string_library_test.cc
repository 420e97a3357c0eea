/*
 * Runs small Lua scripts against the `string` library and compares what they return, or the error
 * they raise, with an expected text. Most tests hand a table of cases to Expect, which runs them
 * one after another in the fixture's script state; returned values come back joined by spaces, an
 * error as "error: line: message". The cases concentrate on the borders between bytes and
 * characters, on empty texts and on argument checks. The last test goes through a whole job
 * instead, to show the form in which results and errors reach the host.
 */
#include "engine/libraries/string_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/testing/script_test_state.h"

namespace vantrel {
namespace {

// Scripts without a `return` are the ones expected to raise. They are written on one script line,
// hence the "error: 1:" in their results.
struct Case {
  // Backslashes are doubled so that the escape reaches Lua: C++ turns '\\195' into \195, which Lua
  // reads as one byte with that decimal value.
  const char* script;
  const char* result;
};

class StringLibraryTest : public ::testing::Test {
 protected:
  // A mismatch does not stop the loop, and the script is printed to tell which case failed. The
  // cases of one call share a state, so a global set by one would be visible to the next; they
  // keep to locals.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(state_.Run(c.script), c.result) << c.script;
  }

  // gtest builds a new fixture for every test, so no script state carries over from one test to
  // another.
  ScriptTestState state_;
};

// In the scripts below 'a\195\169' is the text aé: é is the two bytes C3 A9.

TEST_F(StringLibraryTest, PositionsCountCharacters) {
  // In the lastindexof case the second x is at byte offset 7 but is character 4, since each euro
  // sign takes three bytes. length has no count rule and takes its last argument, so ('x', 'abc')
  // gives 3; the number 12.5 is measured as the text "12.5".
  Expect({
      {"return string.length('a\\195\\169')", "2"},
      {"return string.length(''), string.length(12.5)", "0 4"},
      {"return string.length('x', 'abc')", "3"},
      {"return string.length('ab\\0cd')", "2"},
      {"return string.characterat('a\\195\\169', 2) == '\\195\\169'", "true"},
      {"return string.characterat('a\\195\\169', 1)", "a"},
      {"return string.indexof('a\\195\\169!', '!')", "3"},
      {"return string.lastindexof('\\226\\130\\172x\\226\\130\\172x', 'x')", "4"},
      {"return string.indexof('\\240\\159\\152\\128b', 'b')", "2"},
      // A lead byte at the end counts as one character of what is left.
      {"return string.length('a\\226'), string.characterat('a\\226', 2) == '\\226'", "2 true"},
      {"return string.length('\\128\\128')", "2"},
  });
}

TEST_F(StringLibraryTest, CharacterAtChecksThePosition) {
  // For position 3 of aé the byte test compares 2 with 3 and passes. Stepping over two characters
  // then goes from offset 0 to 1 to 3, the end of the text, so CharacterAt must test the offset
  // reached as well.
  Expect({
      {"string.characterat('abc', 0)",
       "error: 1: Position need to be greater than or equal to one"},
      {"string.characterat('abc', 4)",
       "error: 1: Position need to be less than the length of string"},
      {"string.characterat('', 1)", "error: 1: Position need to be less than the length of string"},
      // Three bytes but two characters: position 3 passes the byte test and is still refused.
      {"string.characterat('a\\195\\169', 3)",
       "error: 1: Position need to be less than the length of string"},
      {"string.characterat('abc')", "error: 1: Incorrect number of arguments"},
      {"string.characterat('abc', 1, 2)", "error: 1: Incorrect number of arguments"},
  });
}

TEST_F(StringLibraryTest, Substring) {
  // A start one past the end is legal with length 0: for 'hello', 6 and 6 + 0 are both within 5 +
  // 1. The length 2147483647 checks that the sum is formed in 64 bits, as 2 + 2147483647 would
  // overflow an int32. For aé with (2, 2) the sum 4 passes the byte limit 3 + 1, but only one
  // character is left after the first.
  Expect({
      {"return string.substring('hello', 2, 3)", "ell"},
      {"return string.substring('hello', 6, 0) == ''", "true"},
      {"return string.substring('hello', 1, 5)", "hello"},
      {"return string.substring('x\\195\\169y', 2, 2) == '\\195\\169y'", "true"},
      {"string.substring('hello', 7, 0)",
       "error: 1: 'startIndex' was 7 but it should be less than or equal to length of string (5) "
       "+ 1"},
      {"string.substring('hello', 4, 3)",
       "error: 1: The sum of 'startIndex' and 'length' (4, 3) should be less than to the length "
       "of string (5) + 1"},
      {"string.substring('hello', 0, 1)",
       "error: 1: 'startIndex' should be greater than or equal to 1 but was 0"},
      {"string.substring('hello', 1, -1)",
       "error: 1: 'length' should be greater than or equal to 0 but was -1"},
      // The checks run in order: a bad start is named before a bad length.
      {"string.substring('hello', -2, -1)",
       "error: 1: 'startIndex' should be greater than or equal to 1 but was -2"},
      {"string.substring('hello', 2, 2147483647)",
       "error: 1: The sum of 'startIndex' and 'length' (2, 2147483647) should be less than to "
       "the length of string (5) + 1"},
      // Within the bytes of a multibyte text but past its characters.
      {"string.substring('a\\195\\169', 2, 2)",
       "error: 1: The sum of 'startIndex' and 'length' (2, 2) should be less than or equal to "
       "the number of characters (2) + 1"},
      {"string.substring('\\195\\169\\195\\169', 4, 0)",
       "error: 1: 'startIndex' was 4 but it should be less than or equal to the number of "
       "characters (2) + 1"},
      {"return string.substring('\\195\\169\\195\\169', 3, 0) == ''", "true"},
      {"string.substring('hello', 1)", "error: 1: Invalid number of arguments"},
  });
}

TEST_F(StringLibraryTest, TrimRemovesSpacesOnly) {
  // The brackets make leftover spaces at either end visible. A text of spaces alone trims to an
  // empty view without a data pointer, which PushView has to turn into "". The trim functions take
  // their last argument, so trimleft('x', ' y') gives y.
  Expect({
      {"return '[' .. string.trim('  ab  ') .. ']'", "[ab]"},
      {"return '[' .. string.trim('ab  ') .. ']'", "[ab]"},
      {"return '[' .. string.trim('  ab') .. ']'", "[ab]"},
      {"return '[' .. string.trim('   ') .. ']'", "[]"},
      {"return '[' .. string.trim('\\ta b\\n') .. ']'", "[\ta b\n]"},
      {"return '[' .. string.trimright('a b ') .. ']'", "[a b]"},
      {"return '[' .. string.trimleft('') .. ']'", "[]"},
      {"return '[' .. string.trimleft('  a ') .. ']'", "[a ]"},
      {"return '[' .. string.trimleft('x', ' y') .. ']'", "[y]"},
  });
}

TEST_F(StringLibraryTest, StartsAndEndsWith) {
  // The empty text is a valid prefix but is refused as a suffix. In endswith('bc', 'abc') the
  // sizes must be compared first, because 2 - 3 would wrap around as an unsigned offset.
  Expect({
      {"return string.startswith('abc', 'ab'), string.startswith('abc', 'bc')", "true false"},
      {"return string.startswith('abc', ''), string.startswith('ab', 'abc')", "true false"},
      {"return string.endswith('abcabc', 'abc'), string.endswith('abcab', 'abc')", "true false"},
      {"return string.endswith('bc', 'abc')", "false"},
      {"string.endswith('abc', '')", "error: 1: 'strToCheck' cannot be empty"},
      {"string.startswith('abc')", "error: 1: Incorrect number of arguments"},
      {"string.endswith('abc', 'c', 'd')", "error: 1: Incorrect number of arguments"},
  });
}

TEST_F(StringLibraryTest, IndexOfAndLastIndexOf) {
  // Matches may overlap here: 'aa' is last found in 'aaa' at byte offset 1, position 2. An empty
  // find matches at the start for indexof and at the end for lastindexof, which gives the
  // character count plus 1, so 3 for aé.
  Expect({
      {"return string.lastindexof('aaa', 'aa')", "2"},
      {"return string.indexof('abc', 'x'), string.lastindexof('abc', 'x')", "-1 -1"},
      {"return string.indexof('abcabc', 'bc'), string.lastindexof('abcabc', 'bc')", "2 5"},
      {"return string.indexof('abc', ''), string.lastindexof('a\\195\\169', '')", "1 3"},
      {"return string.indexof('ab', 'abc'), string.indexof('', ''), string.lastindexof('', '')",
       "-1 1 1"},
      // A match inside a character is placed at that character.
      {"return string.indexof('x\\226\\130\\172', '\\130'), string.lastindexof('\\195\\169', "
       "'\\169')",
       "2 1"},
      {"string.indexof('abc')", "error: 1: Incorrect number of arguments"},
      {"string.lastindexof()", "error: 1: Incorrect number of arguments"},
  });
}

TEST_F(StringLibraryTest, Replace) {
  // Replacement goes left to right without overlap, so 'aaa' gives b for the first two bytes and
  // keeps the last a. The search goes on behind the match in the original text, so an 'a' inside
  // the replacement is not replaced again. An empty find would match without moving forward, hence
  // its error.
  Expect({
      {"return string.replace('aXa', 'a', 'ab')", "abXab"},
      {"return string.replace('aaa', 'aa', 'b')", "ba"},
      {"return string.replace('abc', 'x', 'y')", "abc"},
      {"return string.replace('abcb', 'b', '')", "ac"},
      {"return string.replace('a\\195\\169a', '\\195\\169', 'e')", "aea"},
      {"string.replace('abc', '', 'x')", "error: 1: 'find' cannot be empty"},
      {"string.replace('abc', 'a')", "error: 1: Incorrect number of arguments"},
  });
}

TEST_F(StringLibraryTest, SplitKeepsEmptyPieces) {
  // n delimiters give n + 1 pieces, so 'a,,b,' has four, two of them empty, and an empty text has
  // one. list joins the elements with commas. In '\\1722' Lua takes at most three digits for the
  // escape, which leaves the 2 as a character of its own. split has no count rule, so a missing
  // delimiter gets the language's own argument error.
  Expect({
      {"local s = string.split('a,,b,', ',') return s.length(), list(s)", "4 a,,b,"},
      {"local s = string.split(',a', ',') return s.length(), s[1] == '', s[2]", "2 true a"},
      {"local s = string.split('abc', ';') return s.length(), s[1]", "1 abc"},
      {"local s = string.split('', ';') return s.length(), s[1] == ''", "1 true"},
      {"local s = string.split('x\\195\\169y\\195\\169', '\\195\\169') return s.length(), list(s)",
       "3 x,y,"},
      {"local s = string.split('1\\226\\130\\1722', '\\226\\130\\172') return list(s)", "1,2"},
      {"string.split('a,,b', ',,')",
       "error: 1: Bad argument to 'delimiter', delimiter needs to be a single character"},
      {"string.split('abc', '')",
       "error: 1: Bad argument to 'delimiter', delimiter needs to be a single character"},
      // Two bytes whose first says three.
      {"string.split('abc', '\\226\\130')",
       "error: 1: Bad argument to 'delimiter', delimiter needs to be a single character"},
      {"string.split('abc')",
       "error: 1: bad argument #2 to 'split' (string expected, got no value)"},
  });
}

TEST_F(StringLibraryTest, CaseConcatAndHex) {
  // The characters {, @ and [ are the direct neighbours of z, A and Z, which pins the limits of
  // both ranges; the two bytes of é pass through unchanged. tohexstring shows the low 32 bits, so
  // -1 and 4294967295 print alike, and -2147483648 is the lowest signed value.
  Expect({
      {"return string.toupper('abz\\195\\169{'), string.tolower('ABZ@[')", "ABZ\xC3\xA9{ abz@["},
      {"string.toupper('a', 'b')", "error: 1: Incorrect number of arguments"},
      {"string.tolower()", "error: 1: Incorrect number of arguments"},
      {"return string.concat('ab', 12)", "ab12"},
      {"string.concat('ab')", "error: 1: Incorrect number of arguments"},
      {"return string.tohexstring(255), string.tohexstring(-1), string.tohexstring(0)",
       "FF FFFFFFFF 0"},
      {"local m = 2147483648 return string.tohexstring(4294967295), string.tohexstring(-m)",
       "FFFFFFFF 80000000"},
  });
}

TEST_F(StringLibraryTest, GetBytes) {
  // Unicode output is UTF-16 with the low byte first: é is 0x00E9, so 233,0. The four-byte
  // character becomes the surrogates D83D and DE00, which gives 61,216,0,222. Both encodings must
  // also yield an empty array for an empty text, where the unicode path has no buffer at all.
  Expect({
      {"return list(string.getBytes('\\195\\169'))", "195,169"},
      {"return list(string.getBytes('\\195\\169', encoding.unicode))", "233,0"},
      {"return list(string.getBytes('A\\240\\159\\152\\128', 1))", "65,0,61,216,0,222"},
      {"return list(string.getBytes('ab', encoding.utf8))", "97,98"},
      {"return string.getBytes('').length(), string.getBytes('', 1).length()", "0 0"},
      {"return list(string.getBytes('a\\0b'))", "97"},
      // A stray continuation byte is no character: it becomes U+FFFD.
      {"return list(string.getBytes('\\128', 1))", "253,255"},
      {"string.getBytes('a', 2)", "error: 1: Incorrect encoding type, for the function'GetBytes'"},
      {"string.getBytes('a', 'x')",
       "error: 1: Incorrect encoding type, for the function'GetBytes'"},
      {"string.getBytes('a', 1, 2)",
       "error: 1: Invalid number of arguments for the function'GetBytes'"},
      {"string.getBytes()", "error: 1: Invalid number of arguments for the function'GetBytes'"},
      // The bytes and the text they came from agree both ways.
      {"return string.getBytes('x\\195\\169', 1).getstring(1) == 'x\\195\\169'", "true"},
  });
}

TEST_F(StringLibraryTest, TheGlobalStringIsThisLibraryOnly) {
  // format and sub would exist if the language's own string library were open. The function is
  // registered as getBytes, so finding getbytes and String.ToUpper shows that names are looked up
  // without regard to case.
  EXPECT_EQ(
      state_.Run("return string.format, string.sub, String.ToUpper('q'), string.getbytes ~= nil"),
      "nil nil Q true");
}

// Needs no fixture, since the harness brings its own script state. The first line's report arrives
// before the second line fails, and that failure happens while the argument of report is
// evaluated, so exactly two messages are expected.
TEST(StringLibraryJobTest, ErrorsReachTheHostWithTheScriptLine) {
  JobHarness harness;
  EXPECT_EQ(harness.RunScripts("",
                               "report(String.Substring('hello', 2, 3))\n"
                               "report(string.Replace('abc', '', 'x'))"),
            (std::vector<std::string>{"[2,-1]ell", "[1,2] 'find' cannot be empty"}));
}

}  // namespace
}  // namespace vantrel
