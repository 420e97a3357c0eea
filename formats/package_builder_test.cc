/*
 * Builds packages and image sections in memory and compares them with the expected result. The
 * package tests take two routes: most pass the output of Finish() through Open() and compare the
 * decoded fields, while the layout test compares raw bytes with a list written by hand, which
 * catches a mistake that writer and reader might share. The vector and raster tests do not use the
 * reader; they compare a builder's Data() with words assembled by Words() and F(), or decode the
 * header fields directly.
 */
#include "formats/package_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "formats/coding.h"
#include "formats/package_reader.h"

namespace vantrel {
namespace {

// Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. After a failed
// Open() the caller gets an empty reader, so tests check EntryCount() before they index entries.
// The reader points into `bytes`, so pass a named vector that outlives it, not a temporary.
PackageReader OpenOrFail(const Bytes& bytes) {
  PackageReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  return reader;
}

TEST(PackageBuilderTest, WritesWhatTheReaderReadsBack) {
  PackageBuilder builder(2);
  JobSettings settings;
  settings.ModeFlag = 1;
  settings.Units = 2;
  settings.SpeedOverride = true;
  settings.OverrideSpeed = 1500.0f;
  settings.EndSignal = false;
  settings.Park = true;
  settings.ParkX = 10.5f;
  settings.ParkY = -3.0f;
  settings.ParkZ = 0.25f;
  builder.AddJobSettings(settings);
  builder.AddPrologueScript("count = 0");
  builder.AddJobScript("image.line(0, 0, 1, 1)");
  builder.AddFontTable({Bytes{1, 2, 3}, Bytes{}, Bytes{9, 8, 7, 6, 5}});
  builder.AddVectorImage(4, Bytes{0xAA, 0xBB, 0xCC, 0xDD});
  builder.AddRasterImage(4, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  // A second vector image with number 4 and different bytes, so the FindImage() checks below can
  // tell which of the two was returned.
  builder.AddVectorImage(4, Bytes{0x11, 0x22, 0x33, 0x44});
  Bytes bytes = builder.Finish();

  EXPECT_TRUE(PackageReader::IsPackageFile(bytes.data(), bytes.size()));
  PackageReader reader = OpenOrFail(bytes);
  EXPECT_EQ(reader.FormatVersion(), 2u);
  ASSERT_EQ(reader.EntryCount(), 7u);

  std::vector<uint32_t> types;
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry e = reader.Entry(i);
    types.push_back(e.Type);
    EXPECT_EQ(e.Offset % 4, 0u) << i;
  }
  // Directory order is the order of the Add calls, not the order of the type numbers: settings 0,
  // prologue 4, job script 5, fonts 3, vector 1, raster 2, vector 1.
  EXPECT_EQ(types, (std::vector<uint32_t>{0, 4, 5, 3, 1, 2, 1}));

  PackageEntry settings_entry = reader.Entry(0);
  // Version 2 has nine settings words of 4 bytes, 9 * 4 = 36.
  EXPECT_EQ(settings_entry.Length, 36u);
  JobSettings s = reader.ReadJobSettings(settings_entry);
  EXPECT_EQ(s.ModeFlag, 1u);
  EXPECT_EQ(s.Units, 2u);
  EXPECT_TRUE(s.SpeedOverride);
  EXPECT_EQ(s.OverrideSpeed, 1500.0f);
  EXPECT_FALSE(s.EndSignal);
  EXPECT_TRUE(s.Park);
  EXPECT_EQ(s.ParkX, 10.5f);
  EXPECT_EQ(s.ParkY, -3.0f);
  EXPECT_EQ(s.ParkZ, 0.25f);

  EXPECT_EQ(reader.ScriptText(reader.Entry(1)), "count = 0");
  EXPECT_EQ(reader.Entry(1).Length, 10u);  // the text and its NUL
  EXPECT_EQ(reader.ScriptText(reader.Entry(2)), "image.line(0, 0, 1, 1)");

  std::vector<const uint8_t*> fonts = reader.FontBlocks(reader.Entry(3));
  ASSERT_EQ(fonts.size(), 3u);
  const Bytes expected_fonts[] = {{1, 2, 3}, {}, {9, 8, 7, 6, 5}};
  for (size_t i = 0; i < 3; ++i) {
    // Each block starts with its byte count, so the font data begins 4 bytes in. The empty font
    // still has a block, whose count is 0.
    ASSERT_EQ(DecodeFixed32(fonts[i]), expected_fonts[i].size()) << i;
    EXPECT_EQ(Bytes(fonts[i] + 4, fonts[i] + 4 + expected_fonts[i].size()), expected_fonts[i]);
  }

  // The first vector image with the number wins; images of another type do not count.
  PackageEntry image;
  ASSERT_TRUE(reader.FindImage(kSectionVectorImage, 4, &image));
  auto section = reader.Section(image);
  EXPECT_EQ(Bytes(section.begin(), section.end()), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
  ASSERT_TRUE(reader.FindImage(kSectionRasterImage, 4, &image));
  EXPECT_EQ(image.Length, 8u);
  EXPECT_FALSE(reader.FindImage(kSectionVectorImage, 5, &image));
}

// Each field tested here is set to something other than its JobSettings default, so a word that
// the version leaves out shows up as the default after reading. EndSignal, for example, is written
// as false but reads back as true for versions 0 and 1.
TEST(PackageBuilderTest, SettingsWordsFollowTheVersion) {
  struct Case {
    uint32_t version;
    // The lengths are 2, 4 and 9 words of 4 bytes.
    uint32_t length;
  } cases[] = {{0, 8}, {1, 16}, {2, 36}};
  for (const Case& c : cases) {
    PackageBuilder builder(c.version);
    JobSettings settings;
    settings.Units = 0;
    settings.SpeedOverride = true;
    settings.OverrideSpeed = 7.0f;
    settings.EndSignal = false;
    settings.Park = true;
    builder.AddJobSettings(settings);
    Bytes bytes = builder.Finish();
    PackageReader reader = OpenOrFail(bytes);
    ASSERT_EQ(reader.EntryCount(), 1u);
    EXPECT_EQ(reader.Entry(0).Length, c.length) << c.version;
    JobSettings s = reader.ReadJobSettings(reader.Entry(0));
    EXPECT_EQ(s.SpeedOverride, c.version >= 1) << c.version;
    // Version 0 has no override words, so the reader must also report that OverrideSpeed is not to
    // be applied, rather than pass its default of 0 off as a speed.
    EXPECT_EQ(s.HasOverrideSpeed, c.version >= 1) << c.version;
    EXPECT_EQ(s.EndSignal, c.version < 2) << c.version;
    EXPECT_EQ(s.Park, c.version == 2) << c.version;
  }
}

// Fixes the exact bytes, including the padding and the header words the reader ignores, which a
// round trip would not notice.
TEST(PackageBuilderTest, LayoutMatchesHandMadeBytes) {
  PackageBuilder builder(1);
  builder.AddJobScript("a");
  Bytes bytes = builder.Finish();
  Bytes expected;
  // Magic, three zero words, then version 1 at offset 16; the five words put the first section at
  // 20.
  for (uint32_t w : {kPackageMagic, 0u, 0u, 0u, 1u}) AppendU32(&expected, w);
  expected.insert(expected.end(), {'a', 0, 0, 0});            // section at 20, padded
  // The entry is type 5, id 0, offset 20, length 2: the letter and its NUL, without the two
  // padding bytes. The trailer then holds 24, where the directory starts, and a zero word.
  for (uint32_t w : {5u, 0u, 20u, 2u, 24u, 0u}) AppendU32(&expected, w);  // entry, trailer
  EXPECT_EQ(bytes, expected);

  // With nothing added the package is a 20-byte header and an 8-byte trailer. The directory offset
  // is 20, and (28 - 20) / 16 gives no entries.
  PackageBuilder empty;
  Bytes none = empty.Finish();
  PackageReader reader = OpenOrFail(none);
  EXPECT_EQ(reader.EntryCount(), 0u);
}

// Appends each value as a full 32-bit word, so a 16-bit field in an expected record appears with a
// zero upper half.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) AppendU32(&out, w);
  return out;
}

// Copies the bit pattern of a float so it can stand in a list of words; a cast would convert the
// value instead, turning 0.5 into 0.
uint32_t F(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// One case per builder method, comparing the whole record. Signed values differ by field width: a
// jump delay of -2 becomes 0xFFFE, with no sign extension into the upper half, while a dwell of -5
// fills the word as 0xFFFFFFFB. A speed in user units is marked by a zero interval word before the
// float.
TEST(VectorImageBuilderTest, RecordsHaveTheirLayouts) {
  struct Case {
    const char* name;
    std::function<void(VectorImageBuilder&)> write;
    Bytes expected;
  };
  const Case cases[] = {
      {"jump", [](auto& b) { b.Jump(1, 2, 3); }, Words({0xB000, F(1), F(2), F(3)})},
      {"mark", [](auto& b) { b.Mark(-1, 0, 0.5f); }, Words({0xB003, F(-1), F(0), F(0.5f)})},
      {"jump delay", [](auto& b) { b.JumpDelay(-2); }, Words({0xD001, 0xFFFE})},
      {"mark delay", [](auto& b) { b.MarkDelay(300); }, Words({0xD002, 300})},
      {"polygon delay", [](auto& b) { b.PolygonDelay(40); }, Words({0xD003, 40})},
      {"variable polygon", [](auto& b) { b.VariablePolygonDelay(true); }, Words({0xD004, 1})},
      {"jump speed pair", [](auto& b) { b.JumpSpeedPair(20, 3); }, Words({0x4101, 20, 3})},
      {"jump speed", [](auto& b) { b.JumpSpeed(100); }, Words({0x4101, 0, F(100)})},
      {"mark speed pair", [](auto& b) { b.MarkSpeedPair(7, 1); }, Words({0x4100, 7, 1})},
      {"mark speed", [](auto& b) { b.MarkSpeed(2.5f); }, Words({0x4100, 0, F(2.5f)})},
      {"laser off delay", [](auto& b) { b.LaserOffDelay(65535); }, Words({0x1103, 65535})},
      {"laser on delay", [](auto& b) { b.LaserOnDelay(0x12345); }, Words({0x2104, 0x12345})},
      {"dwell", [](auto& b) { b.Dwell(-5); }, Words({0x3001, 0xFFFFFFFB})},
      {"pipeline delay", [](auto& b) { b.PipelineDelay(9); }, Words({0x1120, 9})},
      {"power", [](auto& b) { b.LaserPower(255); }, Words({0x1102, 255})},
      {"pulse", [](auto& b) { b.LaserPulse(2, 20, 50); }, Words({0x9116, 2, F(20), F(50)})},
      {"digital out", [](auto& b) { b.DigitalOut(3, 1); }, Words({0x400C, 3, 1})},
      {"wobble", [](auto& b) { b.Wobble(0.2f, 80); }, Words({0x1105, F(0.2f), F(80)})},
      {"wobble on", [](auto& b) { b.WobbleEnabled(true); }, Words({0x1106, 1})},
      {"bare word", [](auto& b) { b.Word(0x7777); }, Words({0x7777})},
  };
  for (const Case& c : cases) {
    // A fresh builder for each case, since records accumulate in Data().
    VectorImageBuilder builder;
    c.write(builder);
    EXPECT_EQ(builder.Data(), c.expected) << c.name;
  }
}

TEST(RasterImageBuilderTest, HeaderTableAndPaddedLines) {
  struct Case {
    // The table has 256 entries of 1, 1, 2 or 4 bytes for formats 0 to 3.
    unsigned format;
    size_t table_bytes;
  } cases[] = {{0, 256}, {1, 256}, {2, 512}, {3, 1024}};
  for (const Case& c : cases) {
    std::vector<uint32_t> table(256);
    // Repeats the index in all four bytes, so entry 255 is 0xFFFFFFFF and has every bit set at
    // whichever entry size it is cut to.
    for (uint32_t i = 0; i < 256; ++i) table[i] = i * 0x01010101u;
    RasterImageBuilder builder;
    builder.Header(c.format, 0x0005, 100, table);
    const Bytes& data = builder.Data();
    ASSERT_EQ(data.size(), 12 + c.table_bytes) << c.format;
    EXPECT_EQ(DecodeFixed32(data.data()), kRasterHeader);
    // The format shares this word with the mode bits: format 3 with bits 0x0005 gives 0xC005,
    // which splits back into 3 and 5.
    uint16_t mode = DecodeFixed16(data.data() + 4);
    EXPECT_EQ(mode >> kRasterFormatShift, c.format);
    EXPECT_EQ(mode & 0x3FFF, 0x0005);
    EXPECT_EQ(DecodeFixed32(data.data() + 8), 100u);
    // Entry 255 is the last of the table, written in the format's entry size.
    size_t size = kRasterTableEntrySize[c.format];
    // Skips the 12 fixed header bytes and 255 entries; with 2-byte entries that is offset 522, the
    // last two bytes of a 524-byte header.
    const uint8_t* last = data.data() + 12 + 255 * size;
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t(last[i]) << (8 * i);
    EXPECT_EQ(value, size == 4 ? 0xFFFFFFFFu : (size == 2 ? 0xFFFFu : 0xFFu));
  }

  RasterImageBuilder builder;
  builder.Jump(1, 2, 0);
  const uint8_t pixels[] = {5, 6, 7, 8, 9};
  builder.Line(4, 2, 0, pixels);
  // The word after the end point is the pixel count and stays 5, although three padding bytes
  // follow. The line record takes 20 + 5 = 25 bytes, padded to 28, so the next record would start
  // on a 4-byte boundary.
  Bytes expected = Words({0xB000, F(1), F(2), F(0), 0xD107, F(4), F(2), F(0), 5});
  expected.insert(expected.end(), {5, 6, 7, 8, 9, 0, 0, 0});
  EXPECT_EQ(builder.Data(), expected);
}

}  // namespace
}  // namespace vantrel
