// Vector and raster images played end to end: packages built with the package builder run
// through the host interface, and the records that reached the simulated device are compared.
#include "engine/geometry/image_scanning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/job_context.h"
#include "engine/runtime/package_builder.h"
#include "engine/stream/command_format.h"
#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"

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
                 const std::vector<Bytes>& raster_images = {}) {
    return harness_.RunJob(Package(script, vector_images, raster_images));
  }

  static Bytes Package(const std::string& script, const std::vector<Bytes>& vector_images,
                       const std::vector<Bytes>& raster_images) {
    PackageBuilder builder;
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

  // The records between the device records of the two report markers' neighbours: everything
  // after the last record sent before `from` is known... kept simple: the descriptions of every
  // record from the first one of `first_code` on, up to (not including) the first of `end_code`
  // after it.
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

// The records of one vector image, bracketed by two digital outputs that the script sends itself
// so that the image's records can be cut out of the job's stream.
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

}  // namespace
}  // namespace vantrel
