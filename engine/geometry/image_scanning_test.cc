// Vector and raster images played end to end: packages built with the package builder run
// through the host interface, and the records that reached the simulated device are compared.
#include "engine/geometry/image_scanning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/simulated_driver.h"
#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "formats/coding.h"
#include "formats/command_format.h"
#include "formats/package_builder.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Bits, an identity transform, and the delays and speeds the expectations assume: the job
// context carries all of them over from earlier jobs.
constexpr char kFreshStart[] =
    "setunits(units.bits) settransform(1, 0, 0, 1, 0, 0, 0)\n"
    "laser.jumpdelay = 100 laser.markdelay = 100 laser.laserondelay = 0\n"
    "laser.wobbleenabled = false laser.dutycycle1 = 50 laser.dutycycle2 = 50\n";

class ImageScanningTest : public ::testing::Test {
 protected:
  // A package of the script (after kFreshStart) and the images, run to its end.
  JobOutcome Run(const std::string& script, const std::vector<Bytes>& vector_images = {},
                 const std::vector<Bytes>& raster_images = {},
                 const JobSettings& settings = JobSettings()) {
    return harness_.RunJob(Package(script, vector_images, raster_images, settings));
  }

  // Every package carries job settings, so that no speed override is left from an earlier job.
  static Bytes Package(const std::string& script, const std::vector<Bytes>& vector_images,
                       const std::vector<Bytes>& raster_images,
                       const JobSettings& settings = JobSettings()) {
    PackageBuilder builder;
    builder.AddJobSettings(settings);
    builder.AddJobScript(kFreshStart + script);
    // Image numbers count from 1 in the order given.
    for (size_t i = 0; i < vector_images.size(); ++i) {
      builder.AddVectorImage(uint32_t(i + 1), vector_images[i]);
    }
    for (size_t i = 0; i < raster_images.size(); ++i) {
      builder.AddRasterImage(uint32_t(i + 1), raster_images[i]);
    }
    return builder.Finish();
  }

  // The descriptions of the records from the first of `first_code` up to, not including, the
  // next record of `end_code`.
  static Lines Slice(const JobOutcome& outcome, uint16_t first_code, uint16_t end_code) {
    Lines lines;
    bool inside = false;
    for (const CommandRecord& r : outcome.records) {
      if (!inside && r.code != first_code) continue;
      if (inside && r.code == end_code) break;
      inside = true;
      lines.push_back(DescribeCommand(r));
    }
    return lines;
  }

  static std::vector<CommandRecord> Of(const JobOutcome& outcome, uint16_t code) {
    std::vector<CommandRecord> found;
    for (const CommandRecord& r : outcome.records) {
      if (r.code == code) found.push_back(r);
    }
    return found;
  }

  JobHarness harness_;
};

// The image's records are cut out of the job's stream between two power settings of the script.
TEST_F(ImageScanningTest, VectorImageGoesThroughTheTransformAndTheSetters) {
  VectorImageBuilder image;
  image.JumpDelay(7);
  image.MarkDelay(9);
  image.PolygonDelay(3);
  image.Jump(10, 20, 0);
  image.Mark(30, 20, 0);
  image.Mark(30, 40, 5);
  image.Word(0x1234);  // no code: skipped
  image.MarkSpeedPair(10, 10);
  image.JumpSpeedPair(30, 2);
  image.LaserOffDelay(11);
  image.LaserOnDelay(0x1FFF6);  // the low 16 bits: -10
  image.Dwell(500);
  image.PipelineDelay(12);
  image.LaserPower(200);
  image.LaserPulse(1, 20.0f, 30.0f);  // 1,000,000 / 20 / 20 = 2500 ticks
  image.LaserPulse(3, 20.0f, 30.0f);  // no such channel: on-time 0
  image.DigitalOut(0x10003, 0x20001);
  image.Jump(0, 0, 0);
  JobOutcome outcome = Run(
      "laser.power = 0 image.translate(100, 1000) scanvectorimage('1.9') laser.power = 100\n",
      {image.Data()});
  ASSERT_EQ(outcome.messages, Messages{});
  EXPECT_EQ(outcome.decode_error, "");
  Lines slice = Slice(outcome, kCmdLaserPower, kCmdJobEnd);
  ASSERT_FALSE(slice.empty());
  slice.erase(slice.begin());  // the script's own power 0
  Lines expected = {
      "CmdJump x=110 y=1020 z=0 length=0 delay=7",  // the job's first jump
      "CmdMark x=130 y=1020 z=0 length=20 delay=3",
      "CmdMark x=130 y=1040 z=5 length=20 delay=9",
      "CmdMarkSpeed value1=10 value2=10",
      "CmdJumpSpeed value1=30 value2=2",
      "CmdLaserOffDelay value=11",
      "CmdLaserOnDelay value=65526",
      "CmdDwell value1=0 value2=500",
      "CmdLaserPipelineDelay value=12",
      "CmdLaserPower value=200",
      "CmdLaserPulse value1=1 value2=750 value3=2500",
      "CmdLaserPulse value1=3 value2=0 value3=2500",
      "CmdDigitalOut value1=3 value2=1",
      "CmdJump x=100 y=1000 z=0 length=50 delay=7",
      "CmdLaserPower value=255",
  };
  EXPECT_EQ(Lines(slice.begin(), slice.begin() + std::min(slice.size(), expected.size())),
            expected);
  EXPECT_EQ(GetJobContext().LaserOnDelay, -10);
  EXPECT_EQ(GetJobContext().DutyCycle1, 30);
}

Bytes MarkSpeedImage(uint16_t interval, uint16_t step) {
  VectorImageBuilder image;
  image.MarkSpeedPair(interval, step);
  return image.Data();
}

std::vector<uint32_t> Table(std::initializer_list<uint32_t> first_entries) {
  std::vector<uint32_t> table(first_entries);
  table.resize(256, 0);
  return table;
}

// Pixel i takes table index cycle[i % cycle.size()].
std::vector<uint8_t> Pixels(size_t count, std::vector<uint8_t> cycle) {
  std::vector<uint8_t> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = cycle[i % cycle.size()];
  return pixels;
}

// The samples of a raster line as little-endian words.
std::vector<uint32_t> Words(const CommandRecord& line) {
  std::vector<uint32_t> words;
  for (size_t i = 0; i + 4 <= line.payload.size(); i += 4) {
    const uint8_t* p = line.payload.data() + i;
    words.push_back(DecodeFixed32(p));
  }
  return words;
}

TEST_F(ImageScanningTest, VectorSpeedsInUserUnitsAndUnderTheOverride) {
  VectorImageBuilder image;
  image.MarkSpeed(100);  // 100 mm/s at 500 bits/mm: 0.05 bits per microsecond
  image.JumpSpeed(100);
  image.JumpSpeedPair(30, 2);
  JobSettings override_on;
  override_on.Units = 2;
  override_on.SpeedOverride = true;
  override_on.HasOverrideSpeed = true;
  override_on.OverrideSpeed = 200;  // mm/s: 0.1 bits per microsecond
  struct Case {
    JobSettings settings;
    Lines expected;
  } cases[] = {
      {JobSettings(),
       {"CmdMarkSpeed value1=20 value2=1", "CmdJumpSpeed value1=20 value2=1",
        "CmdJumpSpeed value1=30 value2=2"}},
      {override_on,
       {"CmdMarkSpeed value1=10 value2=1", "CmdJumpSpeed value1=10 value2=1",
        "CmdJumpSpeed value1=10 value2=1"}},
  };
  for (const Case& c : cases) {
    JobOutcome outcome =
        Run("setunits(units.millimeters) scanvectorimage(1)", {image.Data()}, {}, c.settings);
    ASSERT_EQ(outcome.messages, Messages{});
    // The image's records end the job's, before the final job signal.
    Lines slice = Slice(outcome, kCmdJobBegin, kCmdJobEnd);
    ASSERT_GE(slice.size(), 4u);
    EXPECT_EQ(Lines(slice.end() - 4, slice.end() - 1), c.expected);
  }
}

// A format-1 line of 100 pixels over 1,000 bits at the pair (10, 10) has a pixel period of
// 10,000 ns (500 ticks of 20 ns), set before the first line only. What the script buffered
// before is flushed ahead of the lines; a pixel count that is no multiple of 4 is padded with
// zero samples so that the record's word count covers it.
TEST_F(ImageScanningTest, RasterLinesReachTheDeviceInOrderAfterAFlush) {
  std::vector<uint32_t> table(256);
  for (uint32_t g = 0; g < 256; ++g) table[g] = 255 - g;
  RasterImageBuilder image;
  image.Header(1, 0x0123, 101, table);
  std::vector<uint8_t> first = Pixels(100, {0, 1, 2, 3, 4});
  std::vector<uint8_t> second = Pixels(101, {9});
  image.Jump(0, 0, 0);
  image.Line(1000, 0, 0, first);
  image.Jump(0, 10, 0);
  image.Line(1000, 10, 0, second);
  JobOutcome outcome = Run(
      "image.moveto(0, 0) scanvectorimage(1) laser.markdelay = 33 laser.power = 0\n"
      "scanrasterimage(1) laser.power = 100",
      {MarkSpeedImage(10, 10)}, {image.Data()});
  ASSERT_EQ(outcome.messages, Messages{});
  EXPECT_EQ(outcome.decode_error, "");
  EXPECT_EQ(Slice(outcome, kCmdLaserPower, kCmdJobSignal),
            (Lines{"CmdLaserPower value=0",
                   "CmdLaserPulse value1=1 value2=250 value3=500",
                   "CmdLaserPulse value1=2 value2=250 value3=500",
                   "CmdJump x=0 y=0 z=0 length=0 delay=100",
                   "CmdRasterLine x=1000 y=0 z=0 length=1000 delay=33 mode=0x4123 words=25",
                   "CmdJump x=0 y=10 z=0 length=1000 delay=100",
                   "CmdRasterLine x=1000 y=10 z=0 length=1000 delay=33 mode=0x4123 words=26",
                   "CmdLaserPower value=255"}));
  std::vector<CommandRecord> lines = Of(outcome, kCmdRasterLine);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<uint8_t> samples(first.size());
  for (size_t i = 0; i < first.size(); ++i) samples[i] = uint8_t(255 - first[i]);
  EXPECT_EQ(lines[0].payload, samples);
  samples.assign(second.size(), 255 - 9);
  samples.resize(104, 0);
  EXPECT_EQ(lines[1].payload, samples);
  EXPECT_EQ(GetJobContext().CurrentX, 1000);
  EXPECT_EQ(GetJobContext().CurrentY, 10);
}

// Format 0 rescales the table bytes to ticks of the pixel period, which the laser-on delay
// shortens. A sample byte holds at most 255 ticks: longer on-times are held there.
TEST_F(ImageScanningTest, RasterFormat0SamplesAreTicksOfThePixelPeriod) {
  struct Case {
    int laser_on_delay;
    uint32_t period_ticks;
    std::vector<uint8_t> samples;  // of table entries 255, 100, 0
  } cases[] = {
      {490, 255, {255, 100, 0}},  // (1000 - 490) x 1000 / 100 = 5,100 ns
      {0, 500, {255, 196, 0}},    // 10,000 ns: 255 would be 500 ticks
  };
  RasterImageBuilder image;
  image.Header(0, 0, 100, Table({255, 100, 0}));
  image.Jump(0, 0, 0);
  image.Line(1000, 0, 0, Pixels(100, {0, 1, 2}));
  for (const Case& c : cases) {
    JobOutcome outcome =
        Run("image.moveto(0, 0) scanvectorimage(1) laser.laserondelay = " +
                std::to_string(c.laser_on_delay) + " scanrasterimage(1)",
            {MarkSpeedImage(10, 10)}, {image.Data()});
    ASSERT_EQ(outcome.messages, Messages{});
    std::vector<CommandRecord> pulses = Of(outcome, kCmdLaserPulse);
    ASSERT_FALSE(pulses.empty());
    EXPECT_EQ(pulses.back().value3, c.period_ticks);
    std::vector<CommandRecord> lines = Of(outcome, kCmdRasterLine);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].payload.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(lines[0].payload.begin(), lines[0].payload.begin() + 3),
              c.samples);
  }
}

// Formats 2 and 3 send only the pixels that mark, at their distance along the line; table times
// become ticks at 1000 / LaserTick (50 with a 20 ns tick).
TEST_F(ImageScanningTest, RasterFormats2And3SendMarkedPixelsAtTheirPositions) {
  struct Case {
    unsigned format;
    std::vector<uint32_t> table;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> words;
  } cases[] = {
      // Four pixels over 100 bits sit at 20, 40, 60 and 80; a time of 0 is not sent.
      {2, Table({0, 40}), {1, 0, 1, 1}, {20 | 2000u << 16, 60 | 2000u << 16, 80 | 2000u << 16}},
      // Each 16-bit half is converted on its own; an entry of 0 is not sent.
      {3, Table({0, 0, 0x00020003}), {2, 0, 2}, {25, 100u << 16 | 150, 75, 100u << 16 | 150}},
  };
  for (const Case& c : cases) {
    RasterImageBuilder image;
    image.Header(c.format, 0, 4, c.table);
    image.Jump(0, 0, 0);
    image.Line(100, 0, 0, c.pixels);
    JobOutcome outcome =
        Run("image.moveto(0, 0) laser.power = 0 scanrasterimage(1) laser.power = 100", {},
            {image.Data()});
    ASSERT_EQ(outcome.messages, Messages{}) << c.format;
    EXPECT_EQ(outcome.decode_error, "");
    // The header flushed the script's power setting ahead of the line.
    Lines slice = Slice(outcome, kCmdLaserPower, kCmdJobSignal);
    ASSERT_EQ(slice.size(), 4u) << c.format;
    EXPECT_EQ(slice[1], "CmdJump x=0 y=0 z=0 length=0 delay=100");
    std::vector<CommandRecord> lines = Of(outcome, kCmdRasterLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mode, c.format << 14);
    EXPECT_EQ(lines[0].sample_words, c.words.size());
    EXPECT_EQ(Words(lines[0]), c.words) << c.format;
  }
}

// A line that leaves the field keeps the pixels that lie inside it, at their places: seven
// pixels over 80,000 bits sit 10,000 bits apart, and the five whose neighbouring places are in
// the field too are marked over the 60,000 bits from -30,000 to 30,000 (a length of 60,002 by
// the move length's rounding above 2^28). A line that misses the field sends nothing.
TEST_F(ImageScanningTest, RasterLinesAreCutToThePixelsInsideTheField) {
  RasterImageBuilder image;
  image.Header(2, 0, 8, Table({0, 40}));
  image.Jump(-40000, 100, 0);
  image.Line(40000, 100, 0, Pixels(7, {1}));
  image.Jump(-50000, 40000, 0);
  image.Line(50000, 40000, 0, Pixels(7, {1}));
  JobOutcome outcome = Run("image.moveto(0, 0) scanrasterimage(1) laser.power = 100", {},
                           {image.Data()});
  ASSERT_EQ(outcome.messages, Messages{});
  Lines slice = Slice(outcome, kCmdJump, kCmdLaserPower);
  EXPECT_EQ(slice, (Lines{"CmdJump x=0 y=0 z=0 length=0 delay=100",
                          "CmdJump x=-30000 y=100 z=0 length=30000 delay=100",
                          "CmdRasterLine x=30000 y=100 z=0 length=60002 delay=100 mode=0x8000 "
                          "words=5"}));
  std::vector<CommandRecord> lines = Of(outcome, kCmdRasterLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Words(lines[0]), (std::vector<uint32_t>{10000 | 2000u << 16, 20000 | 2000u << 16,
                                                     30001 | 2000u << 16, 40001 | 2000u << 16,
                                                     50001 | 2000u << 16}));
}

TEST_F(ImageScanningTest, AnImageNumberThePackageLacksPlaysNothing) {
  VectorImageBuilder vector_image;
  vector_image.Mark(5, 5, 0);
  RasterImageBuilder raster_image;
  raster_image.Header(2, 0, 1, Table({0, 7}));
  raster_image.Jump(0, 0, 0);
  raster_image.Line(10, 0, 0, std::vector<uint8_t>{1});
  auto run = [&](const std::string& script) {
    JobOutcome outcome = Run(script, {vector_image.Data()}, {raster_image.Data()});
    EXPECT_EQ(outcome.messages, Messages{}) << script;
    Lines lines;
    for (const CommandRecord& r : outcome.records) lines.push_back(DescribeCommand(r));
    return lines;
  };
  Lines without = run("laser.power = 0");
  // Image 2 of neither type, no image 0 (a missing number), and no vector image 1 among
  // the raster images.
  EXPECT_EQ(run("laser.power = 0 scanvectorimage(2) scanrasterimage(2) scanvectorimage()"),
            without);
  EXPECT_EQ(run("laser.power = 0 scanrasterimage('x')"), without);
}

// A damaged section is refused before any of its records is played, so nothing of the image
// reaches the device, not even its records before the damage.
TEST_F(ImageScanningTest, DamagedSectionsAreRefusedBeforeAnythingIsSent) {
  auto cut = [](Bytes bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
  };
  VectorImageBuilder marks;
  marks.Mark(5, 5, 0);
  marks.Mark(9, 5, 0);
  Bytes stray = marks.Data();
  stray.push_back(0xB0);
  stray.push_back(0x00);

  RasterImageBuilder two_lines;
  two_lines.Header(1, 0, 8, Table({1, 2}));
  for (int i = 0; i < 2; ++i) {
    two_lines.Jump(0, float(i), 0);
    two_lines.Line(100, float(i), 0, Pixels(8, {1}));
  }
  RasterImageBuilder over_maximum;
  over_maximum.Header(1, 0, 4, Table({1}));
  over_maximum.Jump(0, 0, 0);
  over_maximum.Line(100, 0, 0, Pixels(8, {0}));
  RasterImageBuilder line_first;
  line_first.Line(100, 0, 0, Pixels(4, {0}));
  line_first.Header(1, 0, 8, Table({1}));
  RasterImageBuilder jump_first;
  jump_first.Jump(0, 0, 0);
  jump_first.Header(1, 0, 8, Table({1}));
  RasterImageBuilder no_jump;
  no_jump.Header(1, 0, 8, Table({1}));
  no_jump.Line(100, 0, 0, Pixels(4, {0}));
  RasterImageBuilder empty_line;
  empty_line.Header(1, 0, 8, Table({1}));
  empty_line.Jump(0, 0, 0);
  empty_line.Line(100, 0, 0, {});
  RasterImageBuilder timed;
  timed.Header(2, 0, 8, Table({1}));

  struct Case {
    const char* name;
    bool raster;
    Bytes section;
    const char* message;
  } cases[] = {
      {"truncated vector record", false, cut(marks.Data(), 8),
       "Vector image 2 is damaged: record 0xB003 at offset 16 needs 16 bytes, 8 are left"},
      {"stray bytes", false, stray,
       "Vector image 2 is damaged: 2 byte(s) at offset 32 hold no whole record code"},
      {"pixels beyond the section", true, cut(two_lines.Data(), 8),
       "Raster image 1 is damaged: the line at offset 328 holds 8 pixels, which need 28 bytes; "
       "20 are left"},
      {"more pixels than the maximum", true, over_maximum.Data(),
       "Raster image 1 is damaged: the line at offset 284 holds 8 pixels, more than its "
       "header's maximum of 4"},
      {"line before the header", true, line_first.Data(),
       "Raster image 1 is damaged: the line at offset 0 comes before a header"},
      {"jump before the header", true, jump_first.Data(),
       "Raster image 1 is damaged: the jump at offset 0 comes before a header"},
      {"line without its jump", true, no_jump.Data(),
       "Raster image 1 is damaged: the line at offset 268 has no jump before it"},
      {"line of no pixels", true, empty_line.Data(),
       "Raster image 1 is damaged: the line at offset 284 holds no pixels"},
      {"truncated table", true, cut(timed.Data(), 100),
       "Raster image 1 is damaged: the header at offset 0 and its table need 524 bytes, "
       "424 are left"},
      {"truncated jump", true, cut(two_lines.Data(), 28 + 4),
       "Raster image 1 is damaged: the jump at offset 312 needs 16 bytes, 12 are left"},
  };
  for (const Case& c : cases) {
    // Vector image 1 sets the mark speed; the damaged section is vector image 2 or raster image 1.
    std::vector<Bytes> vector_images = {MarkSpeedImage(10, 10)};
    std::vector<Bytes> raster_images;
    (c.raster ? raster_images : vector_images).push_back(c.section);
    JobOutcome outcome =
        Run(std::string("image.moveto(0, 0) scanvectorimage(1) laser.power = 0 ") +
                (c.raster ? "scanrasterimage(1)" : "scanvectorimage(2)"),
            vector_images, raster_images);
    EXPECT_EQ(outcome.messages, Messages{std::string("[1,4] ") + c.message}) << c.name;
    EXPECT_TRUE(Of(outcome, kCmdMark).empty()) << c.name;
    EXPECT_TRUE(Of(outcome, kCmdRasterLine).empty()) << c.name;
  }
}

// An entry whose length reaches outside the package is refused with the whole package.
TEST_F(ImageScanningTest, AnImageOutsideThePackageRefusesThePackage) {
  VectorImageBuilder image;
  image.Mark(5, 5, 0);
  Bytes package = Package("scanvectorimage(1)", {image.Data()}, {});
  size_t directory = DecodeFixed32(package.data() + package.size() - 8);
  // The third entry (settings, script, image) gets a length one byte beyond the package.
  size_t entry = directory + 2 * 16;
  ASSERT_EQ(package[entry], kSectionVectorImage);
  uint32_t offset = DecodeFixed32(package.data() + entry + 8);
  uint32_t too_long = uint32_t(package.size()) - offset + 1;
  EncodeFixed32(package.data() + entry + 12, too_long);
  JobOutcome outcome = harness_.RunJob(package);
  EXPECT_EQ(outcome.messages,
            Messages{"[1,0]Invalid job package: section 3 (type 1) lies outside the package"});
  EXPECT_TRUE(Of(outcome, kCmdMark).empty());
}

// Pixels of format 0 or 1 take their period from the mark speed: without a step it has none.
TEST_F(ImageScanningTest, PulsedRasterLinesNeedAMarkSpeedStep) {
  RasterImageBuilder image;
  image.Header(1, 0, 4, Table({1}));
  image.Jump(0, 0, 0);
  image.Line(100, 0, 0, Pixels(4, {0}));
  JobOutcome outcome = Run("scanvectorimage(1)\nscanrasterimage(1)", {MarkSpeedImage(5, 0)},
                           {image.Data()});
  EXPECT_EQ(outcome.messages,
            Messages{"[1,5] Raster image 1 needs a mark speed: the mark step is 0"});
  EXPECT_TRUE(Of(outcome, kCmdRasterLine).empty());
}

// The device's consumer is held, so the buffer pool fills and SendData waits in the middle of
// the image: the host's request surely arrives while the player runs. Each image is larger than
// the pool.
class InterruptedImageTest : public ImageScanningTest {
 protected:
  static constexpr size_t kMarks = 300000;  // 4.8 MB of marks
  static constexpr size_t kLines = 1200;    // 4.8 MB of 4,000-pixel lines

  static const Bytes& LongVectorPackage() {
    static const Bytes package = [] {
      VectorImageBuilder image;
      // From (100, 0) every mark moves, wherever an earlier job left the head.
      image.Jump(100, 0, 0);
      for (size_t i = 0; i < kMarks; ++i) image.Mark(float(i % 2 * 100), 0, 0);
      return Package("scanvectorimage(1)\nreport('after')", {image.Data()}, {});
    }();
    return package;
  }

  static const Bytes& LongRasterPackage() {
    static const Bytes package = [] {
      RasterImageBuilder image;
      image.Header(1, 0, 4000, Table({1, 2}));
      for (size_t i = 0; i < kLines; ++i) {
        image.Jump(0, float(i % 100), 0);
        image.Line(1000, float(i % 100), 0, Pixels(4000, {0, 1}));
      }
      return Package("scanvectorimage(1) scanrasterimage(1)\nreport('after')",
                     {MarkSpeedImage(10, 10)}, {image.Data()});
    }();
    return package;
  }

  // Runs the package on a job thread and calls `request` once SendData waits for the pool; the
  // consumer is let go right after. A pause is resumed once the job has said it is paused.
  JobOutcome RunInterrupted(const Bytes& package, void (*request)()) {
    // A fresh harness resets the driver, whose count of refusals would otherwise let an earlier
    // run's refusals stand for this one's.
    JobHarness harness;
    krxsim::SimulatedDriver& driver = JobHarness::Driver();
    driver.Recorder()->Clear();
    driver.PauseConsumer();
    std::thread job([&] { harness.Run(package); });
    EXPECT_TRUE(driver.WaitUntilRefusals(1));
    request();
    driver.ResumeConsumer();
    JobOutcome outcome;
    if (request == &PauseScriptJob) {
      // The player holds in the pause hook until the host resumes the job.
      uint32_t start = GetTickCount();
      while (outcome.messages.empty() && GetTickCount() - start < 20000) {
        outcome.messages = JobHarness::TakeMessages();
        YieldProcessor();
      }
      ResumeScriptJob();
    }
    job.join();
    for (std::string& m : JobHarness::TakeMessages()) outcome.messages.push_back(std::move(m));
    DecodedCommands decoded = JobHarness::ReceivedRecords();
    outcome.records = std::move(decoded.records);
    outcome.decode_error = decoded.error;
    return outcome;
  }
};

// The vector player ends through the stop hook at its next record; the raster player ends after
// the line in hand without an error of its own, and the script ends at its next instruction.
TEST_F(InterruptedImageTest, AStopEndsALongImage) {
  struct Case {
    const Bytes& package;
    uint16_t code;
    size_t count;
  } cases[] = {{LongVectorPackage(), kCmdMark, kMarks},
               {LongRasterPackage(), kCmdRasterLine, kLines}};
  for (const Case& c : cases) {
    JobOutcome outcome = RunInterrupted(c.package, &StopScriptJob);
    ASSERT_EQ(outcome.messages.size(), 1u) << c.code;
    EXPECT_NE(outcome.messages[0].find("]Interrupted!"), std::string::npos);
    EXPECT_EQ(outcome.decode_error, "");
    size_t played = Of(outcome, c.code).size();
    EXPECT_GT(played, 0u);
    EXPECT_LT(played, c.count);
    EXPECT_TRUE(Of(outcome, kCmdJobEnd).empty());
  }
}

TEST_F(InterruptedImageTest, APauseHoldsALongImageUntilItIsResumed) {
  struct Case {
    const Bytes& package;
    uint16_t code;
    size_t count;
  } cases[] = {{LongVectorPackage(), kCmdMark, kMarks},
               {LongRasterPackage(), kCmdRasterLine, kLines}};
  for (const Case& c : cases) {
    JobOutcome outcome = RunInterrupted(c.package, &PauseScriptJob);
    EXPECT_EQ(outcome.messages,
              (Messages{"[2,-1]Job paused.", "[2,-1]Job resumed.", "[2,-1]after"}));
    EXPECT_EQ(outcome.decode_error, "");
    EXPECT_EQ(Of(outcome, c.code).size(), c.count);
    EXPECT_EQ(Of(outcome, kCmdJobEnd).size(), 1u);
  }
}

}  // namespace
}  // namespace vantrel
