// PNG pictures to raster image sections: every colour type and depth gives the expected grey
// bytes, the section holds the table and the lines the format asks for, and damaged files are
// refused.
#include "artwork/png_raster_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/coding.h"
#include "formats/package_format.h"

namespace vantrel {
namespace {

// The tests build small PNG files in memory, decode them to grey bytes and build raster sections
// from grey pictures. WritePng runs a PngPicture through libpng for well-formed files, while
// AppendChunk assembles chunks by hand where the header has to announce a size that the data does
// not hold. ReadSection parses a built section back into its format, table and lines, so the
// expectations read as numbers rather than raw bytes. Pixel values run from 0 for black to 255 for
// white, and the tests share no state.
struct PngPicture {
  uint32_t width, height;
  int color_type, bit_depth;
  std::vector<uint8_t> data;  // packed rows as PNG stores them
  std::vector<png_color> palette = {};
  std::vector<uint8_t> transparency = {};  // palette alpha (tRNS)
};

// libpng calls this for every piece of the file it produces. The io pointer is the Bytes object
// given to png_set_write_fn, so that object has to live until png_write_end has returned.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes WritePng(const PngPicture& picture) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and its alpha must be set before png_write_info, because their chunks come ahead
  // of the pixel data in the file.
  if (!picture.palette.empty()) {
    png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
  }
  // The alpha values match the palette entries by index, and entries past the end of the list
  // count as opaque. The null argument is the colour key, which palette pictures do not use.
  if (!picture.transparency.empty()) {
    png_set_tRNS(png, info, picture.transparency.data(), int(picture.transparency.size()), nullptr);
  }
  png_write_info(png, info);
  // The row length comes from the data itself, so data must hold height rows of equal length and
  // height must not be 0. The 2 x 2 picture at 2 bits has 2 bytes, which gives 1 byte a row with
  // the unused low bits as padding.
  size_t stride = picture.data.size() / picture.height;
  for (uint32_t y = 0; y < picture.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.data.data() + y * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The expected bytes follow from blending over white: black with alpha 128 leaves 255 - 128 = 127,
// and alpha 0 leaves 255. Pure red, green and blue give 54, 182 and 18, which fits luminance
// weights of 0.2126, 0.7152 and 0.0722 times 255. In the 2-bit palette case the row 0b00010000
// holds indices 0 and 1, hence 10 and 200.
TEST(PngRasterImageTest, EveryColourTypeBecomesLuminanceOverWhite) {
  struct Case {
    const char* name;
    PngPicture png;
    std::vector<uint8_t> grey;
  } cases[] = {
      {"grey 8", {3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 255}}, {0, 100, 255}},
      {"grey 16 keeps the high byte", {2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0xFF, 0x12, 0x34}},
       {0x80, 0x12}},
      {"grey 1", {3, 1, PNG_COLOR_TYPE_GRAY, 1, {0b01000000}}, {0, 255, 0}},
      {"grey with alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 128, 0, 0}}, {127, 255}},
      {"rgb 8", {3, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {54, 182, 18}},
      {"rgb 16", {1, 1, PNG_COLOR_TYPE_RGB, 16, {255, 0, 255, 0, 255, 0}}, {255}},
      {"rgba", {2, 1, PNG_COLOR_TYPE_RGBA, 8, {0, 0, 0, 255, 0, 0, 0, 0}}, {0, 255}},
      {"palette with transparency",
       {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
        {255, 255, 0}},
       {0, 255, 255}},
      {"palette 2-bit rows of two",
       {2, 2, PNG_COLOR_TYPE_PALETTE, 2, {0b00010000, 0b01000000}, {{10, 10, 10}, {200, 200, 200}}},
       {10, 200, 200, 10}},
  };
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    ASSERT_TRUE(DecodePngGrey(WritePng(c.png), &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.png.width) << c.name;
    EXPECT_EQ(image.height, c.png.height) << c.name;
    EXPECT_EQ(image.pixels, c.grey) << c.name;
  }
}

// The section's header and lines, read back.
struct RasterSection {
  unsigned format = 0;
  uint32_t max_line = 0;
  // The index is the grey value of a pixel. Entries are widened to 32 bits whatever their width in
  // the section.
  std::vector<uint32_t> table;
  struct Line {
    // The start point comes from the jump record and the end point from the line record that
    // follows it.
    float x0, y0, x1, y1;
    std::vector<uint8_t> pixels;
  };
  std::vector<Line> lines;
};

// Reads the fixed header, then the table, then pairs of a jump and a line until the bytes run out.
// The expectations inside report a wrong record word but do not stop the parse.
RasterSection ReadSection(const Bytes& s) {
  RasterSection out;
  EXPECT_EQ(DecodeFixed32(&s[0]), kRasterHeader);
  out.format = DecodeFixed16(&s[4]) >> kRasterFormatShift;
  out.max_line = DecodeFixed32(&s[8]);
  // The format decides how wide a table entry is, so it has to be known before the table can be
  // walked or the first line found.
  size_t entry = kRasterTableEntrySize[out.format];
  size_t at = kRasterHeaderFixedSize;
  for (size_t g = 0; g < kRasterTableEntries; ++g, at += entry) {
    out.table.push_back(entry == 1   ? s[at]
                        : entry == 2 ? DecodeFixed16(&s[at])
                                     : DecodeFixed32(&s[at]));
  }
  while (at < s.size()) {
    EXPECT_EQ(DecodeFixed32(&s[at]), kRasterJump);
    RasterSection::Line line{DecodeFloat32(&s[at + 4]), DecodeFloat32(&s[at + 8]), 0, 0, {}};
    at += kRasterJumpSize;
    EXPECT_EQ(DecodeFixed32(&s[at]), kRasterLine);
    line.x1 = DecodeFloat32(&s[at + 4]);
    line.y1 = DecodeFloat32(&s[at + 8]);
    uint32_t n = DecodeFixed32(&s[at + 16]);
    line.pixels.assign(&s[at + 20], &s[at + 20] + n);
    // Line records are padded to a multiple of 4 bytes, so a record of 22 bytes takes 24. Without
    // the rounding the next jump would be read from the padding.
    at += (kRasterLineFixedSize + n + 3) / 4 * 4;
    out.lines.push_back(line);
  }
  return out;
}

// Two pixels across 4 units are 2 apart, with centres at 1 and 3, and the line starts one pixel
// before the first centre and ends one after the last. Two rows over 2 units have their centres at
// 1.5 and 0.5.
TEST(PngRasterImageTest, SectionLinesSitOnThePixelCentresWithTheGreyTable) {
  GreyImage image{2, 2, {0, 64, 128, 255}};
  RasterImageOptions options;
  options.size = std::array<float, 2>{4.0f, 2.0f};
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(BuildRasterImage(image, options, &bytes, &error)) << error;
  RasterSection s = ReadSection(bytes);
  EXPECT_EQ(s.format, 1u);
  EXPECT_EQ(s.max_line, 2u);
  EXPECT_EQ(s.table[0], 255u);
  EXPECT_EQ(s.table[255], 0u);
  // The table turns grey into darkness: 255 - 64 = 191, so black gets the full value and white
  // gets 0.
  EXPECT_EQ(s.table[64], 191u);
  ASSERT_EQ(s.lines.size(), 2u);
  // Pixels 2 units apart: the line runs from -1 to 5 so that they sit at 1 and 3.
  EXPECT_FLOAT_EQ(s.lines[0].x0, -1.0f);
  EXPECT_FLOAT_EQ(s.lines[0].x1, 5.0f);
  EXPECT_FLOAT_EQ(s.lines[0].y0, 1.5f);  // the top row at the top
  EXPECT_FLOAT_EQ(s.lines[1].y0, 0.5f);
  EXPECT_EQ(s.lines[0].pixels, (std::vector<uint8_t>{0, 64}));
  EXPECT_EQ(s.lines[1].pixels, (std::vector<uint8_t>{128, 255}));
}

TEST(PngRasterImageTest, ResamplingDitheringAndTheDotFormats) {
  // 4 x 4 into 2 x 2 at 1 pixel per mm over 2 mm: each output pixel the mean of four.
  GreyImage image{4, 4, {0, 0, 255, 255, 0, 0, 255, 255, 100, 100, 200, 200, 100, 100, 200, 200}};
  RasterImageOptions options;
  options.size = std::array<float, 2>{2.0f, 2.0f};
  // Setting a resolution is what triggers the resampling: 2 mm at 1 dot per mm is 2 pixels each
  // way. The 2 x 2 blocks of the source are uniform, so their means are exactly 0, 255, 100 and
  // 200.
  options.dots_per_mm = 1.0f;
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(BuildRasterImage(image, options, &bytes, &error)) << error;
  RasterSection s = ReadSection(bytes);
  EXPECT_EQ(s.lines[0].pixels, (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(s.lines[1].pixels, (std::vector<uint8_t>{100, 200}));

  // Mid grey dithered in format 2: about half the dots, each a dwell of the dot time.
  GreyImage grey{16, 16, std::vector<uint8_t>(256, 128)};
  // Drops the size and resolution set above, so the grey picture is not resampled to 2 x 2.
  options = {};
  options.format = 2;
  options.dot_time_us = 80;
  ASSERT_TRUE(BuildRasterImage(grey, options, &bytes, &error)) << error;
  s = ReadSection(bytes);
  EXPECT_EQ(s.table[0], 80u);
  EXPECT_EQ(s.table[255], 0u);
  int dark = 0;
  for (const auto& line : s.lines) {
    for (uint8_t p : line.pixels) {
      EXPECT_TRUE(p == 0 || p == 255);
      dark += p == 0;
    }
  }
  // A grey of 128 is (255 - 128) / 255 dark, so about 127.5 of the 256 dots should be black. The
  // tolerance leaves room for how the dithering spreads its error.
  EXPECT_NEAR(dark, 128, 8);
  // A plain threshold instead: 128 is light.
  options.threshold = true;
  ASSERT_TRUE(BuildRasterImage(grey, options, &bytes, &error)) << error;
  for (const auto& line : ReadSection(bytes).lines) {
    EXPECT_EQ(line.pixels, std::vector<uint8_t>(16, 255));
  }
  // Format 3 carries the dot time in the high half of its entries.
  options.format = 3;
  ASSERT_TRUE(BuildRasterImage(grey, options, &bytes, &error)) << error;
  EXPECT_EQ(ReadSection(bytes).table[0], 80u << 16);
}

TEST(PngRasterImageTest, DamagedFilesAndOversizedPicturesAreRefused) {
  Bytes png = WritePng({4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(16, 7)});
  ASSERT_TRUE(IsPng(png));
  Bytes truncated(png.begin(), png.begin() + png.size() / 2);
  Bytes corrupt = png;
  // The signature takes 8 bytes and the chunk's length and type 8 more, so the width is at 16 to
  // 19 and byte 20 is the top byte of the height.
  corrupt[20] ^= 0xFF;  // inside IHDR: its checksum no longer matches
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"truncated", truncated, "not a readable PNG picture: "},
      {"corrupt header", corrupt, "not a readable PNG picture: "},
      {"signature only", Bytes(png.begin(), png.begin() + 8), "not a readable PNG picture: "},
  };
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    EXPECT_FALSE(DecodePngGrey(c.bytes, &image, &error)) << c.name;
    // Compares the prefix alone, which leaves the detail after the colon free to differ between
    // the cases.
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.name << ": " << error;
  }
  EXPECT_FALSE(IsPng(Bytes{1, 2, 3}));

  GreyImage image{4, 4, std::vector<uint8_t>(16, 0)};
  RasterImageOptions options;
  options.format = 3;
  options.size = std::array<float, 2>{100.0f, 1.0f};
  // 100 mm at 400 dots per mm is 40000 pixels a line, over the limit of 32767. The total of
  // 16,000,000 pixels stays under the overall limit, so the line length is what gets refused.
  options.dots_per_mm = 400.0f;
  Bytes bytes;
  std::string error;
  EXPECT_FALSE(BuildRasterImage(image, options, &bytes, &error));
  EXPECT_EQ(error, "the picture would be 40000 x 400 pixels; format 3 takes at most 32767 pixels "
                   "a line and 65535 lines");
}

// A PNG chunk: length, type, data and the CRC of type and data.
void AppendChunk(Bytes* out, const char* type, const Bytes& data) {
  auto u32 = [out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
  };
  u32(uint32_t(data.size()));
  // Taken after the length is written, because the checksum covers the type and data but not the
  // length.
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = start; i < out->size(); ++i) {
    crc ^= (*out)[i];
    // One bit of the reflected CRC-32. The mask 0 - (crc & 1) is all ones when the low bit is set
    // and 0 otherwise, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  u32(~crc);
}

// Headers that announce more than the file holds, and sizes past the limit, are refused before
// anything is allocated for their pixels.
TEST(PngRasterImageTest, AnnouncedAndAskedSizesAreCheckedFirst) {
  // Makes a grey, non-interlaced PNG with correct checksums whose pixel data is just zero bytes.
  // The chunk structure is sound, so the refusal has to come from the announced size. 16384 x
  // 16384 is 268,435,456 pixels and fails on the count, while 8000 x 8000 is 64,000,000, passes it
  // and fails on the file length.
  auto announcing = [](uint32_t width, uint32_t height, int depth, size_t idat_bytes) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                  uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8),
                  uint8_t(height), uint8_t(depth), 0, 0, 0, 0};
    AppendChunk(&png, "IHDR", ihdr);
    AppendChunk(&png, "IDAT", Bytes(idat_bytes, 0));
    AppendChunk(&png, "IEND", {});
    return png;
  };
  struct Case {
    const char* name;
    Bytes png;
    const char* error;
  } cases[] = {
      {"16384 x 16384 in 143 bytes", announcing(16384, 16384, 8, 88),
       "not a readable PNG picture: the picture has too many pixels"},
      {"8000 x 8000 in 143 bytes", announcing(8000, 8000, 8, 88),
       "not a readable PNG picture: the file is too short for the size its header gives"},
  };
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    EXPECT_FALSE(DecodePngGrey(c.png, &image, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }

  GreyImage image{4, 4, std::vector<uint8_t>(16, 0)};
  RasterImageOptions options;
  options.size = std::array<float, 2>{262.0f, 65.0f};
  // The 65000 lines are within the 65535 a section may have, but the product of 17,030,000,000
  // pixels is far over the total, and also too large for 32 bits.
  options.dots_per_mm = 1000.0f;
  Bytes section;
  std::string error;
  EXPECT_FALSE(BuildRasterImage(image, options, &section, &error));
  EXPECT_EQ(error, "the picture would be 262000 x 65000 pixels, more than 67108864 in all");
}

TEST(PngRasterImageTest, PositionMovesThePictureAndWhiteMarksNothing) {
  GreyImage image{2, 2, {0, 255, 255, 0}};
  RasterImageOptions options;
  options.size = std::array<float, 2>{2.0f, 2.0f};
  options.position = {10.0f, -5.0f};
  Bytes section;
  std::string error;
  ASSERT_TRUE(BuildRasterImage(image, options, &section, &error)) << error;
  // The first line's jump: half a pixel left of the corner, on the top row's centre.
  size_t jump = section.size();
  for (size_t at = 0; at + 4 <= section.size(); at += 4) {
    if (DecodeFixed32(&section[at]) == kRasterJump) {
      jump = at;
      break;
    }
  }
  ASSERT_LT(jump, section.size());
  // Pixels are 1 unit wide here, so the first centre is at 10.5 and the line starts one pixel
  // earlier at 9.5. The top row's centre is 1.5 above the corner, and -5 + 1.5 = -3.5.
  EXPECT_FLOAT_EQ(DecodeFloat32(&section[jump + 4]), 9.5f);
  EXPECT_FLOAT_EQ(DecodeFloat32(&section[jump + 8]), -3.5f);

  EXPECT_FALSE(MarksNothing(image, options));
  GreyImage white{2, 1, {255, 255}}, light{2, 1, {200, 255}};
  EXPECT_TRUE(MarksNothing(white, options));
  EXPECT_FALSE(MarksNothing(light, options));
  options.format = 2;
  options.threshold = true;
  // The same picture marked something as grey. With the threshold, 200 becomes white and no dot is
  // left, so the answer depends on the options as well as the pixels.
  EXPECT_TRUE(MarksNothing(light, options));
}

}  // namespace
}  // namespace vantrel
