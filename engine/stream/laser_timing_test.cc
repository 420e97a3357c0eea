/*
 * Checks the records that the timing setters leave in the command stream. StreamTest supplies
 * known JobContext values and an empty buffer; each test calls setters, then compares the decoded
 * records with worked values. The last test looks at raw blocks, because there the split between
 * two blocks is what matters.
 */
#include "engine/stream/laser_timing.h"

#include <vector>

#include "engine/stream/stream_test_support.h"
#include "formats/command_builder.h"

namespace vantrel {
namespace {

using LaserTimingTest = StreamTest;

TEST_F(LaserTimingTest, PulseTimingFollowsTheTickAndTheDutyCycles) {
  // laser.frequency = 20 kHz passes the period in nanoseconds; the tick is 20 (clock setting 1).
  SetFrequency(1000000.0f / 20);
  EXPECT_EQ(context().PulsePeriod, 2500u);
  // Each duty setter sends only its own channel, so four records are expected. The first two carry
  // the fixture's 50 percent, 1250 of 2500 ticks.
  SetDutyCycle1(30);
  SetDutyCycle2(99);
  EXPECT_EQ(Describe(Waiting()), (std::vector<std::string>{
                                     "CmdLaserPulse value1=1 value2=1250 value3=2500",
                                     "CmdLaserPulse value1=2 value2=1250 value3=2500",
                                     "CmdLaserPulse value1=1 value2=750 value3=2500",
                                     "CmdLaserPulse value1=2 value2=2475 value3=2500",
                                 }));
}

TEST_F(LaserTimingTest, SpeedOverrideReplacesEveryMarkAndJumpSpeedAndTheWobble) {
  context().SpeedOverride = true;
  context().OverrideSpeed = 1.0f;  // nearest entry 0.981 = 10/10
  // A nonzero thickness would give a real wobble shape, so its absence below shows that the
  // override wins.
  context().WobbleThickness = 100;
  SetMarkSpeedPair(10, 300);
  SetJumpSpeedBitsPerMicrosecond(29.0f);
  SetWobbleEnabled(true);
  EXPECT_EQ(Describe(Waiting()), (std::vector<std::string>{
                                     "CmdMarkSpeed value1=10 value2=10",
                                     "CmdJumpSpeed value1=10 value2=10",
                                     "CmdWobbleEnable value=1",
                                     "CmdMarkSpeed value1=10 value2=10",
                                 }));
  // The override changes what is sent, not what is stored: the pair is still the one passed in.
  EXPECT_EQ(context().MarkInterval, 10);
  EXPECT_EQ(context().MarkStep, 300);
}

TEST_F(LaserTimingTest, WobbleReducesTheMarkSpeedAndSendsItsShape) {
  SetMarkSpeedPair(10, 30);
  SetWobbleThickness(100);  // wobble off: stored only
  // The overlap of 80 percent comes from the fixture.
  SetWobbleEnabled(true);
  std::vector<CommandRecord> records = Waiting();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(DescribeCommand(records[0]), "CmdMarkSpeed value1=10 value2=30");
  EXPECT_EQ(DescribeCommand(records[1]), "CmdWobbleEnable value=1");
  // Reduced speed (1 - 0.8) x 30 / (10 pi) = 0.191: entry 0.192 = 4/21.
  EXPECT_EQ(DescribeCommand(records[2]), "CmdMarkSpeed value1=21 value2=4");
  // Phase divisor truncate(10 x 50 x pi / 30) = 52; step truncate(21 / 52 x 1024) = 413.
  const CommandRecord& shape = records[3];
  EXPECT_EQ(shape.code, kCmdWobbleShape);
  EXPECT_EQ(shape.value, 413);
  EXPECT_EQ(shape.samples[0], 0);
  EXPECT_EQ(shape.samples[128], 35);  // 50 sin(pi / 4)
  // 50 x sin(255/256 x pi/2) is just under 50 and is truncated.
  EXPECT_EQ(shape.samples[255], 49);
}

TEST_F(LaserTimingTest, WobbleShapeSamplesMayBeginTheNextBlock) {
  CommandRecordBuffer power;
  size_t size = BuildLayoutA(&power, kCmdLaserPower, 1);
  // 13,984 bytes, then enable (4) and mark speed (8): the shape record fills the block to
  // 14,000, so its samples go out in the next one.
  context().MarkInterval = 10;
  context().MarkStep = 30;
  for (int i = 0; i < 13984 / 4; ++i) GetCommandStream().Append(power.bytes, size);
  // Set directly, like the pair above, so that no extra record upsets the byte count.
  context().WobbleThickness = 100;
  SetWobbleEnabled(true);
  ASSERT_EQ(blocks().size(), 1u);
  const std::vector<uint8_t>& first = blocks()[0];
  ASSERT_EQ(first.size(), 14000u);
  EXPECT_EQ(first[13996], 0x05);
  EXPECT_EQ(first[13997], 0x11);
  // Only the samples wait here: 256 of 2 bytes each.
  EXPECT_EQ(GetCommandStream().fill(), 512);
  // The shape record spans both blocks, so it decodes only when the sent and waiting bytes are
  // joined.
  std::vector<CommandRecord> all = SentThenWaiting();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().code, kCmdWobbleShape);
  EXPECT_EQ(all.back().samples[255], 49);
}

}  // namespace
}  // namespace vantrel
