// Shared fixture of the command-stream tests: a JobContext brought to known values, the command
// buffer emptied, and the blocks that the send sequence hands to the device recorded instead of
// going to the device link.
#ifndef VANTREL_ENGINE_STREAM_STREAM_TEST_SUPPORT_H_
#define VANTREL_ENGINE_STREAM_STREAM_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "formats/command_decoder.h"
#include "gtest/gtest.h"

namespace vantrel {

class StreamTest : public ::testing::Test {
 protected:
  // Units bits, calibration 500, identity transform, position (0, 0, 0), default delays, no
  // wobble, override or stop; LaserTick 20.
  void SetUp() override {
    JobContext& c = GetJobContext();
    c.M00 = 1, c.M01 = 0, c.M10 = 0, c.M11 = 1;
    c.TranslateX = c.TranslateY = c.TranslateZ = 0;
    c.BitsPerMmX = c.BitsPerMmY = c.BitsPerMmZ = 500.0f;
    SetUnits(kUnitsBits);
    c.CurrentX = c.CurrentY = c.CurrentZ = 0;
    c.SegmentStartX = c.SegmentStartY = c.SegmentStartZ = 0;
    c.JumpDelay = 100, c.MarkDelay = 100, c.PolygonDelay = 50;
    c.LastMarkLength = 0;
    c.PreviousWasMark = false, c.VariablePolygonDelay = false, c.FirstMove = false;
    c.DesignApart = false;
    c.WobbleEnabled = false, c.WobbleThickness = 0, c.WobbleOverlap = 80.0f;
    c.SpeedOverride = false, c.OverrideSpeed = 0;
    c.MarkInterval = 0, c.MarkStep = 0;
    c.DutyCycle1 = 50, c.DutyCycle2 = 50, c.PulsePeriod = 12, c.LaserTick = 20;
    c.StopRequested.store(false);
    blocks().clear();
    GetCommandStream().SetDeviceSink(&RecordBlock);
    GetCommandStream().Discard();
  }

  void TearDown() override {
    GetCommandStream().Discard();
    GetCommandStream().SetDeviceSink(nullptr);
  }

  static JobContext& context() { return GetJobContext(); }

  // Every block the send sequence delivered, in order.
  static std::vector<std::vector<uint8_t>>& blocks() {
    static std::vector<std::vector<uint8_t>> recorded;
    return recorded;
  }

  // The records still waiting in the command buffer.
  static std::vector<CommandRecord> Waiting() {
    const CommandStream& stream = GetCommandStream();
    return Decode(stream.data(), static_cast<size_t>(stream.fill()));
  }

  // The records of every sent block followed by those still waiting, as one stream.
  static std::vector<CommandRecord> SentThenWaiting() {
    std::vector<uint8_t> all;
    for (const auto& block : blocks()) all.insert(all.end(), block.begin(), block.end());
    const CommandStream& stream = GetCommandStream();
    all.insert(all.end(), stream.data(), stream.data() + stream.fill());
    return Decode(all.data(), all.size());
  }

  static std::vector<std::string> Describe(const std::vector<CommandRecord>& records) {
    std::vector<std::string> lines;
    for (const CommandRecord& r : records) lines.push_back(DescribeCommand(r));
    return lines;
  }

 private:
  static void RecordBlock(const uint8_t* data, int32_t size) {
    blocks().emplace_back(data, data + size);
  }

  static std::vector<CommandRecord> Decode(const uint8_t* data, size_t size) {
    DecodedCommands decoded = DecodeCommands(data, size);
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.error;
    return decoded.records;
  }
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_STREAM_TEST_SUPPORT_H_
