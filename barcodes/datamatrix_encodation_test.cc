/*
 * Checks the exact codewords that EncodeText and Base256Field produce, and separately the mode
 * that LookAhead picks. Two helpers build the size request and unwrap the optional result, so an
 * encoder test can compare a text directly with literal codewords. The look-ahead is held against
 * ReferenceChoice, which rescans the text in doubles for one position, while LookAhead answers
 * from a table of suffix counts in twelfths. Random texts with a fixed seed tie the two together.
 * The tests share no state and can run in any order.
 */
#include "barcodes/datamatrix_encodation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "barcodes/datamatrix_lookahead.h"

namespace barcodes::datamatrix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Packs the side into both bytes of the size, so 12 gives 0x0C0C and 0 gives 0.
SizeRequest Square(int side, bool expanding = false) { return {(side << 8) | side, expanding}; }

// A refused text is recorded as a failure and yields an empty vector, so the caller's matcher
// still runs instead of reading an empty optional.
std::vector<uint8_t> Encode(std::u16string_view text, SizeRequest request = Square(0, true),
                            int32_t format = kCodeFormatDefault) {
  std::optional<std::vector<uint8_t>> cw = EncodeText(text, format, request);
  EXPECT_TRUE(cw.has_value()) << "no codewords";
  return cw.value_or(std::vector<uint8_t>{});
}

TEST(DataMatrixEncodation, DigitPairsInAscii) {
  // A digit pair is its value plus 130, so 12 gives 142. An unpaired digit is its ASCII code plus
  // 1, so "5" gives 53 + 1 = 54.
  EXPECT_THAT(Encode(u"123456", Square(10)), ElementsAre(142, 164, 186));
  EXPECT_THAT(Encode(u"12345"), ElementsAre(142, 164, 54));
}

TEST(DataMatrixEncodation, C40EndsWithLoneLetterInAsciiWhenSymbolIsFull) {
  // C40 packs three values as 1600a + 40b + c + 1 in two codewords: A, B, C are 14, 15, 16, giving
  // 23017 = 89 * 256 + 233. J follows as ASCII 74 + 1 = 75. These eight codewords exactly fill a
  // 14 x 14 symbol, which the expanding 12 x 12 request grows to.
  const std::vector<uint8_t> expected = {230, 89, 233, 109, 36, 128, 95, 75};
  EXPECT_THAT(Encode(u"ABCDEFGHIJ", Square(12, true)), ElementsAreArray(expected));
  EXPECT_THAT(Encode(u"ABCDEFGHIJ", Square(14)), ElementsAreArray(expected));
}

TEST(DataMatrixEncodation, C40KeepsItsUnlatchWhenTheRequestLeavesRoom) {
  // A 16 x 16 request has room after the last letter; without 254 the
  // decoder would read the letter and the first pad as one more triplet.
  EXPECT_THAT(Encode(u"ABCDEFGHIJ", Square(16)),
              ElementsAre(230, 89, 233, 109, 36, 128, 95, 254, 75));
}

TEST(DataMatrixEncodation, C40LastTwoBasicCharactersCloseWithZeroAndUnlatch) {
  // J and K are 23 and 24; with a zero as third value they give 36800 + 960 + 0 + 1 = 37761 = 147
  // * 256 + 129.
  EXPECT_THAT(Encode(u"ABCDEFGHIJK"),
              ElementsAre(230, 89, 233, 109, 36, 128, 95, 147, 129, 254));
}

TEST(DataMatrixEncodation, CodeFormats) {
  EXPECT_THAT(Encode(u"12345", Square(0, true), kCodeFormatMacro05), ElementsAre(236, 142, 164, 54));
  EXPECT_THAT(Encode(u"12345", Square(0, true), kCodeFormatMacro06), ElementsAre(237, 142, 164, 54));
  // The 232 goes after the first codeword, which is one character here and a digit pair in the
  // next case. Pairing restarts after it, so "123" becomes 12 and a lone 3.
  EXPECT_THAT(Encode(u"A123", Square(0, true), kCodeFormatIndustry), ElementsAre(66, 232, 142, 52));
  EXPECT_THAT(Encode(u"1234", Square(0, true), kCodeFormatIndustry), ElementsAre(142, 232, 164));
  // The application indicator stays in ASCII even where C40 would win.
  const std::vector<uint8_t> c40 = Encode(u"ABCDEFGHIJKLMNOP", Square(0, true), kCodeFormatIndustry);
  // Must stop the test when it fails, since the next line forms begin() + 3.
  ASSERT_GE(c40.size(), 3u);
  EXPECT_THAT(std::vector<uint8_t>(c40.begin(), c40.begin() + 3), ElementsAre(66, 232, 230));
  // A first character of two codewords cannot be an application indicator.
  EXPECT_FALSE(EncodeText(u"\u00e9AB", kCodeFormatIndustry, Square(0, true)));
  EXPECT_FALSE(EncodeText(u"\u0400AB", kCodeFormatIndustry, Square(0, true)));
}

TEST(DataMatrixEncodation, UnitsAbove255BecomeEciDesignators) {
  // After 241, a value from 127 to 16382 takes two codewords: 256 - 127 = 129 gives 129 / 254 +
  // 128 = 128 and 129 % 254 + 1 = 130.
  EXPECT_THAT(Encode(u"\u0100"), ElementsAre(241, 128, 130));
  // From 16383 up there are three: 20000 - 16383 = 3617 gives 192, then 3617 / 254 + 1 = 15 and
  // 3617 % 254 + 1 = 62.
  EXPECT_THAT(Encode(u"\u4e20"), ElementsAre(241, 192, 15, 62));  // 20000
  EXPECT_THAT(Encode(u"\uffff"), ElementsAre(241, 192, 194, 131));
  // From C40 the encoder returns to ASCII first.
  EXPECT_THAT(Encode(u"ABCDEFGHI\u0100"),
              ElementsAre(230, 89, 233, 109, 36, 128, 95, 254, 241, 128, 130));
}

TEST(DataMatrixEncodation, BytesAbove127UseTheUpperShift) {
  // After 235 comes the byte less 127, so 0xE9 = 233 gives 106. The look-ahead counts these bytes
  // as one each in ASCII, 3 against 4 for Base 256, so the text stays in ASCII.
  EXPECT_THAT(Encode(u"\u00e9\u0080\u00ff"), ElementsAre(235, 106, 235, 1, 235, 128));
}

TEST(DataMatrixEncodation, EachModeIsEnteredWithItsLatch) {
  struct Case {
    std::u16string text;
    uint8_t latch;
  };
  // The texts are long enough to repay the latch. For the X12 text the rounded counts are X12 15,
  // EDIFACT 16, C40 18 and ASCII 20.
  const Case cases[] = {
      {u"ABCDEFGHIJKLMNOP", 230},
      {u"abcdefghijklmnop", 239},
      {u"ABC>DEF*GHI>JKL*MNO>", 238},
      {u".-/:;.-/:;.-/:;.-/:;", 240},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> cw = Encode(c.text);
    ASSERT_FALSE(cw.empty());
    EXPECT_EQ(cw[0], c.latch) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(DataMatrixEncodation, EdifactPacksFourCharactersInThreeCodewords) {
  // "." = 46 -> 101110, "-" = 45 -> 101101, "/" = 47 -> 101111, ":" = 58 -> 111010
  const std::vector<uint8_t> cw = Encode(u".-/:;.-/:;.-/:;.-/:;");
  ASSERT_GE(cw.size(), 4u);
  // The low six bits of four characters join into 24 bits: 10111010 11011011 11111010.
  EXPECT_THAT(std::vector<uint8_t>(cw.begin(), cw.begin() + 4), ElementsAre(240, 0xBA, 0xDB, 0xFA));
}

TEST(DataMatrixEncodation, Base256FieldRandomisesLengthAndBytes) {
  const uint8_t bytes[] = {0x00, 0x80, 0xff};
  // Positions 2 to 5: pseudo-random values 44, 193, 87, 236.
  EXPECT_THAT(Base256Field(bytes, 2), ElementsAre(47, 193, 215, 235));
  const std::vector<uint8_t> long_field = Base256Field(std::vector<uint8_t>(300, 0), 2);
  ASSERT_EQ(long_field.size(), 302u);
  EXPECT_EQ(long_field[0], static_cast<uint8_t>((250 + 44) - 256));  // 250 = 300 / 250 + 249
}

TEST(DataMatrixEncodation, LimitsGiveNoCodewords) {
  EXPECT_TRUE(EncodeText(std::u16string(3116, u'1'), 0, Square(0, true)));
  EXPECT_FALSE(EncodeText(std::u16string(3117, u'1'), 0, Square(0, true)));
  // 1558 digit pairs fill the largest symbol; one more digit does not fit.
  EXPECT_EQ(Encode(std::u16string(3116, u'1')).size(), 1558u);
  // Base 256 needs at least one codeword per byte and ASCII needs two, so 1600 bytes exceed 1558
  // either way. The next text needs three codewords per unit.
  EXPECT_FALSE(EncodeText(std::u16string(1600, u'\u00e9'), 0, Square(0, true)));
  EXPECT_FALSE(EncodeText(std::u16string(1000, u'\u0100'), 0, Square(0, true)));
}

TEST(DataMatrixLookAhead, BaseCasesFromAscii) {
  const std::u16string digits = u"1234567890";
  EXPECT_EQ(LookAhead(digits).Choose(0, Mode::kAscii), Mode::kAscii);
  const std::u16string upper = u"ABCDEFGHIJ";
  // C40 and X12 both come to 1 + 20/3, rounded up to 8, against 10 for ASCII. No strict comparison
  // holds for X12, so the tie falls through to C40.
  EXPECT_EQ(LookAhead(upper).Choose(0, Mode::kAscii), Mode::kC40);
  const std::u16string lower = u"abcdefghij";
  EXPECT_EQ(LookAhead(lower).Choose(0, Mode::kAscii), Mode::kText);
  // Units above 255 count by their low byte: 0x141 weighs as "A".
  EXPECT_EQ(LookAhead(u"\u0141\u0142\u0143\u0144\u0145\u0146\u0147\u0148\u0149\u014a")
                .Choose(0, Mode::kAscii),
            Mode::kC40);
}

// The rules as written, character by character from the position to the end,
// in doubles with the thirds, quarters and halves rounded as the rules say.
Mode ReferenceChoice(std::u16string_view text, size_t pos, Mode current) {
  // Start costs: leaving a non-ASCII mode costs one codeword and entering another such mode one
  // more. The current mode is then set to 0.
  double ascii = 1, c40 = 2, txt = 2, x12 = 2, edf = 2, b256 = 2;
  switch (current) {
    case Mode::kAscii: ascii = 0; c40 = txt = x12 = edf = b256 = 1; break;
    case Mode::kC40: c40 = 0; break;
    case Mode::kText: txt = 0; break;
    case Mode::kX12: x12 = 0; break;
    case Mode::kEdifact: edf = 0; break;
    case Mode::kBase256: b256 = 0; break;
  }
  // The small allowance absorbs error from repeated thirds; otherwise a sum just above a whole
  // number would round up one too far.
  auto up = [](double v) { return std::ceil(v - 1e-9); };
  for (size_t i = pos; i < text.size(); ++i) {
    // The signed cast makes bytes from 128 up negative, so 0xE9 becomes -23 and lands in the
    // branch below 32. Carriage return and lower case must be tested before that branch, which
    // would otherwise take them.
    const int c = static_cast<int8_t>(static_cast<uint8_t>(text[i] & 0xFF));
    b256 += 1;
    if (c == 13) {
      ascii = up(ascii) + 1; c40 += 4.0 / 3; txt += 4.0 / 3; x12 += 2.0 / 3; edf += 13.0 / 4;
    } else if (c >= 'a' && c <= 'z') {
      ascii = up(ascii) + 1; c40 += 4.0 / 3; txt += 2.0 / 3; x12 += 10.0 / 3; edf += 13.0 / 4;
    } else if (c < 32 || c > 94) {
      // This branch rounds down first: from 1.5 it reaches 2, where the other whole steps reach 3.
      ascii = std::floor(ascii + 1e-9) + 1; c40 += 4.0 / 3; txt += 4.0 / 3; x12 += 10.0 / 3; edf += 13.0 / 4;
    } else if (c >= '0' && c <= '9') {
      ascii += 0.5; c40 += 2.0 / 3; txt += 2.0 / 3; x12 += 2.0 / 3; edf += 3.0 / 4;
    } else if (c >= 'A' && c <= 'Z') {
      ascii = up(ascii) + 1; c40 += 2.0 / 3; txt += 4.0 / 3; x12 += 2.0 / 3; edf += 3.0 / 4;
    } else if (c == '*' || c == '>') {
      ascii = up(ascii) + 1; c40 += 4.0 / 3; txt += 4.0 / 3; x12 += 2.0 / 3; edf += 3.0 / 4;
    } else if (c == ' ') {
      ascii = up(ascii) + 1; c40 += 2.0 / 3; txt += 2.0 / 3; x12 += 2.0 / 3; edf += 3.0 / 4;
    } else {
      ascii = up(ascii) + 1; c40 += 4.0 / 3; txt += 4.0 / 3; x12 += 10.0 / 3; edf += 3.0 / 4;
    }
  }
  ascii = up(ascii); c40 = up(c40); txt = up(txt); x12 = up(x12); edf = up(edf); b256 = up(b256);
  // ASCII wins ties, while the modes below must be strictly smallest. A tie among the others
  // therefore ends in C40, even when C40's own count is larger.
  if (ascii <= std::min({c40, txt, x12, edf, b256})) return Mode::kAscii;
  if (b256 < std::min({ascii, c40, txt, x12, edf})) return Mode::kBase256;
  if (edf < std::min({ascii, c40, txt, x12, b256})) return Mode::kEdifact;
  if (txt < std::min({ascii, c40, x12, edf, b256})) return Mode::kText;
  if (x12 < std::min({ascii, c40, txt, edf, b256})) return Mode::kX12;
  return Mode::kC40;
}

TEST(DataMatrixLookAhead, AgreesWithTheRulesAtEveryPosition) {
  // Reaches each weight branch and both sides of the limit at 94, "^" and "_".
  const std::u16string alphabet = u"0123456789AZaz *>\r.:^_{\x01\x7f\u0080\u00e9\u0141";
  const Mode modes[] = {Mode::kAscii, Mode::kBase256, Mode::kEdifact, Mode::kText, Mode::kX12, Mode::kC40};
  // The raw generator output is fixed by the C++ standard, so a failing text comes back on each
  // run.
  std::mt19937 random(4711);
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    const size_t length = random() % 60;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    const LookAhead lookahead(text);
    // The end position is included: with nothing left to weigh, the start costs alone decide and
    // the current mode is kept.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
      for (Mode mode : modes) {
        ASSERT_EQ(lookahead.Choose(pos, mode), ReferenceChoice(text, pos, mode))
            << "position " << pos << " mode " << static_cast<int>(mode) << " of a text of " << length;
      }
    }
  }
}

}  // namespace
}  // namespace barcodes::datamatrix
