/*
 * Checks the four Code 128 encoders on their codeword lists as well as on their module strings.
 * Encode takes a wide text through settings, encoder and GenerateModules, then splits the codeword
 * list into the part before the check and the check itself. A refused text leaves an Encoded with
 * no codewords, a check of -1 and an empty module string, which the refusal tests look for.
 */
#include "barcodes/code128.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "barcodes/encoders.h"
#include "barcodes/settings.h"
#include "barcodes/testing/wide_text.h"

namespace barcodes {
namespace {

using testing::Wide;

constexpr int kA = kCode128StartA, kB = kCode128StartB, kC = kCode128StartC;
constexpr int kToB = kCode128CodeB, kToC = kCode128CodeC;

BarcodeSettings SettingsFor(const std::u16string& text, bool quiet_zone = false) {
  BarcodeSettings settings;
  ResetSettings(&settings);
  StoreDataString(&settings, text.c_str(), static_cast<int>(text.size()));
  settings.quiet_zone = quiet_zone;
  return settings;
}

// The cast down to Code128Base gives the tests codeword_count() and codeword(). Ownership passes
// from the released pointer to the returned one.
std::unique_ptr<Code128Base> MakeEncoder(int type, const BarcodeSettings& settings) {
  std::unique_ptr<BarcodeEncoder> encoder = MakeLinearEncoder(type, settings);
  return std::unique_ptr<Code128Base>(dynamic_cast<Code128Base*>(encoder.release()));
}

// The codewords before the check codeword.
struct Encoded {
  std::vector<int> codewords;
  int check = -1;
  std::string modules;
};

Encoded Encode(int type, const std::u16string& text, bool quiet_zone = false) {
  BarcodeSettings settings = SettingsFor(text, quiet_zone);
  std::unique_ptr<Code128Base> encoder = MakeEncoder(type, settings);
  // ASSERT_NE cannot be used in a function that returns a value, so a failure is recorded here and
  // the null is handled again below.
  EXPECT_NE(encoder, nullptr);
  Encoded encoded;
  if (encoder == nullptr) return encoded;
  ModuleString modules = encoder->GenerateModules();
  if (modules == nullptr) return encoded;
  encoded.modules = modules.get();
  // Stops one short of the end, because the last codeword is the check.
  for (int i = 0; i + 1 < encoder->codeword_count(); ++i) encoded.codewords.push_back(encoder->codeword(i));
  encoded.check = encoder->codeword(encoder->codeword_count() - 1);
  return encoded;
}

struct CodewordCase {
  int type;
  std::string text;
  std::vector<int> codewords;  // without the check codeword
};

class Code128CodewordTest : public ::testing::TestWithParam<CodewordCase> {};

TEST_P(Code128CodewordTest, BuildsTheCodewordsOfItsCodeSetRule) {
  const CodewordCase& c = GetParam();
  EXPECT_EQ(Encode(c.type, Wide(c.text)).codewords, c.codewords) << c.text;
}

// In set B a character's value is its code less 32, so '5' is 21 and 'a' is 65; in set C a pair is
// its own number. "12345" therefore gives 12, 34, the switch, then 21. The literal "\x7f" "A" is
// split because A is a hex digit and would otherwise be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    CodeSets, Code128CodewordTest,
    ::testing::Values(
        // Automatic: runs of digits go to set C, odd runs give one digit to set B first.
        CodewordCase{5, "12345678", {kC, 12, 34, 56, 78}},
        CodewordCase{5, "12345", {kC, 12, 34, kToB, 21}},
        CodewordCase{5, "ab12", {kB, 65, 66, kToC, 12}},
        CodewordCase{5, "a12345b", {kB, 65, 17, kToC, 23, 45, kToB, 66}},
        CodewordCase{5, "123", {kB, 17, kToC, 23}},
        CodewordCase{5, "12", {kC, 12}},
        CodewordCase{5, "1", {kB, 17}},
        CodewordCase{5, "1234ab", {kC, 12, 34, kToB, 65, 66}},
        CodewordCase{5, "12345a", {kC, 12, 34, kToB, 21, 65}},
        CodewordCase{5, "12a4", {kB, 17, 18, 65, 20}},
        CodewordCase{5, "ab1234cd", {kB, 65, 66, kToC, 12, 34, kToB, 67, 68}},
        // Set A first, set B for good from the first character only set B has.
        CodewordCase{6, "abc", {kB, 65, 66, 67}},
        CodewordCase{6, "AbC", {kA, 33, kToB, 66, 35}},
        CodewordCase{6, "AB", {kA, 33, 34}},
        CodewordCase{6, "A\x7f", {kA, 33, kToB, 95}},
        CodewordCase{6, "\x7f" "A", {kB, 95, 33}},
        // Set B throughout.
        CodewordCase{7, "Ab1", {kB, 33, 66, 17}},
        // Set C while digit pairs last.
        CodewordCase{8, "1234a", {kC, 12, 34, kToB, 65}},
        CodewordCase{8, "123", {kC, 12, kToB, 19}},
        CodewordCase{8, "1234", {kC, 12, 34}},
        CodewordCase{8, "a12", {kB, 65, 17, 18}},
        CodewordCase{8, "12a34", {kC, 12, kToB, 65, 19, 20}}));

// The second text shows that a switch is weighted like data: the 100 for set B stands at position
// 2 and counts twice.
TEST(Code128Test, CheckCodewordWeighsEachCodewordByItsPosition) {
  // 105 + 12 + 2*34 + 3*56 + 4*78 = 665 = 6*103 + 47
  EXPECT_EQ(Encode(5, u"12345678").check, 47);
  // 103 + 33 + 2*100 + 3*66 + 4*35 = 674 = 6*103 + 56
  EXPECT_EQ(Encode(6, u"AbC").check, 56);
}

TEST(Code128Test, RefusesEmptyTextControlCharactersAndUpperHalf) {
  // One bad character refuses the whole text, even after good ones. \x1f and \x80 are the nearest
  // values outside the accepted range of 32 to 127.
  for (int type : {5, 6, 7, 8}) {
    for (const std::u16string& text : {std::u16string(), std::u16string(u"ab\tc"), std::u16string(u"\x80"),
                                       std::u16string(u"caf\xe9"), std::u16string(u"12\x1f")}) {
      EXPECT_TRUE(Encode(type, text).modules.empty()) << "type " << type;
    }
  }
}

TEST(Code128Test, WideCharactersAreReadByTheirLowByte) {
  // U+0141 keeps 0x41 ('A'); U+0109 keeps 0x09, a tab, which is refused.
  EXPECT_EQ(Encode(7, u"\u0141").codewords, (std::vector<int>{kB, 33}));
  // The range check sees the narrowed byte, so a character far above 127 is refused here as a
  // control character.
  EXPECT_TRUE(Encode(7, u"\u0109").modules.empty());
}

TEST(Code128Test, LongTextsKeepTheirLeadingPartWithinEightyCodewords) {
  std::string letters(200, 'x');
  Encoded b = Encode(7, Wide(letters));
  ASSERT_EQ(b.codewords.size(), 80u);  // start and the first 79 characters
  EXPECT_EQ(b.codewords.back(), 'x' - 32);

  // The 170 digits reach past the 158 that fit, so the list is full before the letters and no
  // switch to set B appears.
  std::string digits = std::string(170, '7') + std::string(30, 'x');
  Encoded c = Encode(8, Wide(digits));
  ASSERT_EQ(c.codewords.size(), 80u);  // start and 79 pairs: 158 digits
  EXPECT_EQ(c.codewords.back(), 77);

  // A step that writes a character and a switch ends at 81, the switch last.
  Encoded automatic = Encode(5, Wide(std::string(79, 'x') + "1234"));
  // The start and 78 letters make 79 codewords, so one more step runs. It writes the last letter
  // as the 80th and, seeing four digits ahead, the switch as the 81st. The digits themselves are
  // dropped.
  ASSERT_EQ(automatic.codewords.size(), 81u);
  EXPECT_EQ(automatic.codewords.back(), kToC);
}

TEST(Code128Test, ModuleStringFramesTheSymbolWithOptionalQuietZones) {
  const std::string start_c = "AAaAaaAAAaa";    // 11010011100
  const std::string stop = "AAaaaAAAaAaAA";     // 11000111010 and the final bar
  Encoded plain = Encode(5, u"1234");
  // Each module is one letter, 'A' dark and 'a' light, so the length counts modules: four
  // codewords of 11, then the stop with its final bar, 13.
  ASSERT_EQ(plain.modules.size(), 4 * 11 + 13u);  // start, two pairs, check, stop
  EXPECT_EQ(plain.modules.substr(0, 11), start_c);
  EXPECT_EQ(plain.modules.substr(plain.modules.size() - 13), stop);

  Encoded quiet = Encode(5, u"1234", /*quiet_zone=*/true);
  // Comparing the whole string shows that the quiet zones leave the symbol between them unchanged.
  EXPECT_EQ(quiet.modules, std::string(10, 'a') + plain.modules + std::string(10, 'a'));
}

TEST(Code128Test, PatternTableHoldsDistinctThreeBarPatterns) {
  std::set<std::string> seen;
  for (int value = 0; value <= 106; ++value) {
    std::string pattern(Code128Pattern(value));
    ASSERT_EQ(pattern.size(), 11u) << value;
    // Starting dark and ending light keeps bars of neighbouring codewords from running together
    // when patterns are joined.
    EXPECT_EQ(pattern.front(), '1') << value;
    EXPECT_EQ(pattern.back(), '0') << value;
    int bars = 0;
    // Counts a bar at each dark module that is first or follows a light one: 11011001100 has them
    // at 0, 3 and 7.
    for (size_t i = 0; i < pattern.size(); ++i) bars += pattern[i] == '1' && (i == 0 || pattern[i - 1] == '0');
    EXPECT_EQ(bars, 3) << value;
    seen.insert(pattern);
  }
  // The set drops duplicates, so 107 entries mean that no two codewords share a pattern.
  EXPECT_EQ(seen.size(), 107u);
  EXPECT_EQ(Code128Pattern(106), "11000111010");
  EXPECT_TRUE(Code128Pattern(-1).empty());
  EXPECT_TRUE(Code128Pattern(107).empty());
}

}  // namespace
}  // namespace barcodes
