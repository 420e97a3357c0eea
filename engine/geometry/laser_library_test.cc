/*
 * Runs short scripts through a job harness and checks how assignments to the global `laser` table
 * show up in three places: the job's messages, the command records it produced, and the fields of
 * the job context. Accepted values are checked at or near their limits, and rejected ones must
 * give one exact message and leave no trace. The job context is reached through a global accessor
 * rather than owned by the fixture, so tests that change settings the others rely on put them back
 * by running a further script.
 */
#include "engine/geometry/laser_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "formats/command_format.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// Bits, so that speeds and thicknesses are the script's numbers; LaserClock 1 gives a tick of 20.
constexpr char kFreshStart[] = "setunits(units.bits)\n";

class LaserTest : public ::testing::Test {
 protected:
  // The units are set again in front of each script, so a case that switches to inches cannot
  // change how the next one reads its numbers.
  JobOutcome Run(const std::string& script) { return harness_.RunJob("", kFreshStart + script); }

  // Keeps the records in stream order, so a caller may take the last one as the final setting or
  // index them in script order. The result is empty when no record has the code.
  static std::vector<CommandRecord> Of(const JobOutcome& outcome, uint16_t code) {
    std::vector<CommandRecord> found;
    for (const CommandRecord& r : outcome.records) {
      if (r.code == code) found.push_back(r);
    }
    return found;
  }

  JobHarness harness_;
};

// Covers three conversions as well as the spelling of names: 300.9 is stored as 300, the string
// '16383' is taken as a number, and 16383, 12700 and 25 lie exactly on their limits and must be
// accepted.
TEST_F(LaserTest, DelaysAndFlagsAreStoredWhateverTheCase) {
  JobOutcome outcome = Run(
      "laser.JumpDelay = 200 laser.MARKDELAY = 300.9 laser.polydelay = '16383'\n"
      "laser.VariPolyDelayFlag = true laser.dutyCycle1 = 30 laser.dutycycle2 = 70\n"
      "laser.wobbleoverlap = 25 laser.wobblethickness = 12700");
  EXPECT_EQ(outcome.messages, Messages{});
  const JobContext& j = GetJobContext();
  EXPECT_EQ(j.JumpDelay, 200);
  EXPECT_EQ(j.MarkDelay, 300);
  EXPECT_EQ(j.PolygonDelay, 16383);
  EXPECT_TRUE(j.VariablePolygonDelay);
  EXPECT_EQ(j.DutyCycle1, 30);
  EXPECT_EQ(j.DutyCycle2, 70);
  EXPECT_FLOAT_EQ(j.WobbleOverlap, 25);
  EXPECT_EQ(j.WobbleThickness, 12700);
  // Puts back the values that RejectedValuesRaiseAndChangeNothing expects, such as delays of 100,
  // an overlap of 80 and a thickness of 0. Changing one here means changing it there too.
  Run("laser.varipolydelayflag = false laser.jumpdelay = 100 laser.markdelay = 100 "
      "laser.polydelay = 50 laser.dutycycle1 = 50 laser.dutycycle2 = 50 "
      "laser.wobbleoverlap = 80 laser.wobblethickness = 0");
}

TEST_F(LaserTest, SettingsThatAppendRecords) {
  struct Case {
    const char* script;
    uint16_t code;
    // The record field is 16 bits without a sign, so a delay of -100 is expected as 65536 - 100 =
    // 65436, or 0xFF9C. Power is scaled to 255 with the fraction dropped: 50 percent gives 127.5,
    // hence 127.
    uint16_t value;
  } cases[] = {
      {"laser.power = 100", kCmdLaserPower, 255},
      {"laser.power = 50", kCmdLaserPower, 127},
      {"laser.power = 0", kCmdLaserPower, 0},
      {"laser.laserondelay = -100", kCmdLaserOnDelay, 0xFF9C},
      {"laser.LaserOffDelay = 65535", kCmdLaserOffDelay, 65535},
      {"laser.laserpipelinedelay = 4095", kCmdLaserPipelineDelay, 4095},
      {"laser.wobbleenabled = true laser.wobbleenabled = false", kCmdWobbleEnable, 0},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{}) << c.script;
    std::vector<CommandRecord> found = Of(outcome, c.code);
    // Stops the test before back() is called on an empty vector, which would be undefined.
    ASSERT_FALSE(found.empty()) << c.script;
    // The last record counts because a script may append several: the wobble case switches on and
    // then off, and must end at 0.
    EXPECT_EQ(found.back().value, c.value) << c.script;
  }
  // The context keeps the delay with its sign, unlike the record. The run that follows returns it
  // to 0 for later tests.
  Run("laser.laserondelay = -100");
  EXPECT_EQ(GetJobContext().LaserOnDelay, -100);
  Run("laser.laserondelay = 0");
}

TEST_F(LaserTest, FrequencyGivesThePulsePeriodInTicks) {
  JobOutcome outcome = Run("laser.frequency = 20");
  EXPECT_EQ(outcome.messages, Messages{});
  EXPECT_EQ(GetJobContext().PulsePeriod, 2500u);
  std::vector<CommandRecord> pulses = Of(outcome, kCmdLaserPulse);
  // Without two records, the unsigned size() - 2 below would wrap to a huge index.
  ASSERT_GE(pulses.size(), 2u);
  for (size_t i = pulses.size() - 2; i < pulses.size(); ++i) {
    // 2500 ticks of 20 make a period of 50000, and the pulse is half of it, 1250 ticks, which
    // matches duty cycles of 50.
    EXPECT_EQ(pulses[i].value2, 1250u);
    EXPECT_EQ(pulses[i].value3, 2500u);
  }
}

// Only the presence of the speed records is checked, not the numbers they carry.
TEST_F(LaserTest, SpeedsAppendTheirPairs) {
  JobOutcome outcome = Run("laser.jumpspeed = 2000000 laser.markspeed = 1000000");
  EXPECT_EQ(outcome.messages, Messages{});
  EXPECT_FALSE(Of(outcome, kCmdJumpSpeed).empty());
  EXPECT_FALSE(Of(outcome, kCmdMarkSpeed).empty());
}

TEST_F(LaserTest, SleepWaitsInTheHardware) {
  JobOutcome outcome = Run("laser.sleep(250) laser.Sleep('9') report(type(laser.sleep))");
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]function"});
  std::vector<CommandRecord> waits = Of(outcome, kCmdWait);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].value2, 250u);
  EXPECT_EQ(waits[1].value2, 9u);
}

// The table also fixes the order of the checks: an unknown name given 'abc' fails on the value's
// type, and only with a number is it reported as no member. Messages repeat the name as the script
// spelled it.
TEST_F(LaserTest, RejectedValuesRaiseAndChangeNothing) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"laser.jumpdelay = true", "Bad argument to 'jumpdelay', (value need to be a number)"},
      {"laser.JumpDelay = 'soon'", "Bad argument to 'JumpDelay', (value need to be a number)"},
      {"laser.nothing = 1", "'nothing' is not a member of 'Laser'"},
      {"laser.nothing = 'abc'", "Bad argument to 'nothing', (value need to be a number)"},
      {"laser.wobbleenabled = 1", "Bad argument to 'wobbleenabled', (value need to be a boolean)"},
      {"laser.varipolydelayflag = nil",
       "Bad argument to 'varipolydelayflag', (value need to be a boolean)"},
      {"local x = laser.power", "'power' is write only member of 'Laser'"},
      {"local x = laser.WobbleOverlap", "'WobbleOverlap' is write only member of 'Laser'"},
      {"local x = laser.speed", "'speed' is not a member of 'Laser'"},
      {"laser.jumpdelay = -1", "Value should be greater than or equal to zero"},
      {"laser.jumpdelay = 32768", "Value should be less than or equal to 32767.000000"},
      {"laser.markdelay = 40000", "Value should be less than or equal to 32767.000000"},
      {"laser.polydelay = 16384", "Value should be less than or equal to 16383.000000"},
      {"laser.laserondelay = -32768", "Value should be greater than or equal to -32767.000000"},
      {"laser.laseroffdelay = 65536", "Value should be less than or equal to 65535.000000"},
      {"laser.laserpipelinedelay = 4096", "Value should be less than or equal to 4095.000000"},
      {"laser.power = 100.5", "Value should be less than or equal to 100.000000"},
      {"laser.jumpspeed = 0", "Value should be greater than zero"},
      {"laser.markspeed = -5", "Value should be greater than zero"},
      {"laser.frequency = 0.5", "Value should be greater than or equal to 1.000000"},
      {"laser.frequency = 501", "Value should be less than or equal to 500.000000"},
      {"laser.dutycycle1 = 101", "Value should be less than or equal to 100.000000"},
      {"laser.dutycycle2 = -1", "Value should be greater than or equal to zero"},
      {"laser.wobbleoverlap = 24", "Value should be greater than or equal to 25.000000"},
      {"laser.wobbleoverlap = 100", "Value should be less than or equal to 99.000000"},
      {"laser.wobblethickness = -1", "Value should be greater than or equal to zero"},
      {"laser.wobblethickness = 12701", "Value should be less than or equal to 12700.000000"},
      // The thickness bound is printed in the script's units: 12700 bits are one inch here.
      {"setunits(units.inches) laser.wobblethickness = 1.01",
       "Value should be less than or equal to 1.000000"},
      // Not a number is in no range.
      {"laser.jumpdelay = 0/0", "Value should be greater than or equal to zero"},
      {"laser.power = 1/0", "Value should be less than or equal to 100.000000"},
      {"laser.sleep()", "bad argument #1 to 'sleep' (number expected, got no value)"},
      {"laser.sleep('x')", "bad argument #1 to 'sleep' (number expected, got string)"},
      {"system.setinterlockhandler()", "Interlock handler function is expected"},
      {"system.setinterlockhandler(print, print)", "Interlock handler function is expected"},
      {"system.setinterlockhandler(5)",
       "bad argument #1 to 'setinterlockhandler' (A function is expected)"},
  };
  // Taken once and read after each run, so it relies on the accessor returning the same object
  // throughout.
  const JobContext& j = GetJobContext();
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{std::string("[1,2] ") + c.message}) << c.script;
    // Nothing but the job's own framing reached the device.
    for (const CommandRecord& r : outcome.records) {
      // Lists the codes that may appear without requiring them, so a record appended before the
      // error was raised fails the case.
      EXPECT_TRUE(r.code == kCmdJobBegin || r.code == kCmdJobSignal || r.code == kCmdJobMode ||
                  r.code == kCmdJobEnd)
          << c.script << ": " << DescribeCommand(r);
    }
    EXPECT_EQ(j.JumpDelay, 100) << c.script;
    EXPECT_EQ(j.MarkDelay, 100) << c.script;
    EXPECT_EQ(j.WobbleThickness, 0) << c.script;
    EXPECT_FLOAT_EQ(j.WobbleOverlap, 80) << c.script;
  }
}

}  // namespace
}  // namespace vantrel
