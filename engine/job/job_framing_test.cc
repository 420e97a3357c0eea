/*
 * Runs whole jobs through JobHarness against the simulated driver and compares the command records
 * received, as text, with the framing expected around the script's own motion. The job context is
 * global, so units, position and speed override carry over from one job to the next, and some
 * expected jumps depend on that. SetUp brings units and position back to a known start; a test
 * that changes the speed override has to undo it itself.
 */
#include "engine/job/job_framing.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver/simulated_driver.h"
#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "gtest/gtest.h"

namespace vantrel {
namespace {

std::vector<std::string> Describe(const std::vector<CommandRecord>& records) {
  std::vector<std::string> lines;
  for (const CommandRecord& r : records) lines.push_back(DescribeCommand(r));
  return lines;
}

const std::string kJobBegin = "CmdJobBegin value=0";
const std::string kJobEnd = "CmdJobEnd value=0";
const std::string kSignal0 = "CmdJobSignal value=0";
const std::string kSignal1 = "CmdJobSignal value=1";
const std::string kMode0 = "CmdJobMode value=0";
const std::string kMode1 = "CmdJobMode value=1";

class JobFramingTest : public ::testing::Test {
 protected:
  // Every job starts from bits at the origin, whatever the previous test left.
  void SetUp() override { harness_.RunJob("", "setunits(0) image.moveto(0, 0)"); }

  // The package has no prologue section, which runs as an empty script. The same settings can be
  // given for different versions; the version decides how much of them reaches the job.
  Bytes SettingsPackage(uint32_t version, const JobSettings& settings, const char* script) {
    PackageBuilder builder(version);
    builder.AddJobSettings(settings);
    builder.AddJobScript(script);
    return builder.Finish();
  }

  JobHarness harness_;
};

// Without a settings section the RunFramingState defaults apply: ModeFlag false gives signal 1 and
// mode 0, EndSignal true gives the closing signal 0, and Park false adds no jump. The line starts
// where the position already is, yet its jump is still sent, with length 0.
TEST_F(JobFramingTest, ACompletedJobIsFramedAndItsLastBlockSentAtOnce) {
  JobOutcome outcome =
      harness_.RunJob("", "image.line(0, 0, 10, 0) _lasersignalon() _lasersignaloff()");
  EXPECT_EQ(outcome.decode_error, "");
  EXPECT_EQ(outcome.messages, std::vector<std::string>{});
  EXPECT_EQ(Describe(outcome.records),
            (std::vector<std::string>{
                kJobBegin, kSignal1, kMode0, "CmdJump x=0 y=0 z=0 length=0 delay=100",
                "CmdMark x=10 y=0 z=0 length=10 delay=100", "CmdLaserSignalOn value=0",
                "CmdLaserSignalOff value=0", kSignal0, kJobEnd}));
}

// A failed prologue makes RunJobPackage return false, so neither the closing signal nor the job
// end is appended and nothing flushes the short line left in the stream. The next FrameJobStart
// discards it.
TEST_F(JobFramingTest, AFailedPrologueSendsNothingAndTheNextJobDropsItsCommands) {
  JobOutcome failed =
      harness_.RunJob("image.line(0, 0, 10, 0) error('no')", "image.line(0, 0, 5, 5)");
  // The streamed text is evaluated only when the check fails, and then there is at least one
  // record, so front() has something to return.
  EXPECT_EQ(failed.records.size(), 0u) << Describe(failed.records).front();
  EXPECT_EQ(failed.messages, std::vector<std::string>{"[1,1] no"});

  // The dropped line still moved the engine's position to (10, 0). That is why the jump to (10, 0)
  // below has length 0 although the hardware never received the mark.
  JobOutcome next = harness_.RunJob("", "image.moveto(10, 0)");
  EXPECT_EQ(
      Describe(next.records),
      (std::vector<std::string>{kJobBegin, kSignal1, kMode0,
                                "CmdJump x=10 y=0 z=0 length=0 delay=100", kSignal0, kJobEnd}));
}

// RunJobPackage sets completed once the prologue has succeeded, whatever the job script returns.
// The error is reported with its line, 2, and the line drawn before it is sent with the full
// closing frame.
TEST_F(JobFramingTest, AFailedJobScriptStillCountsAsCompleted) {
  JobOutcome outcome = harness_.RunJob("", "image.line(0, 0, 10, 0)\nerror('late')");
  EXPECT_EQ(outcome.messages, std::vector<std::string>{"[1,2] late"});
  EXPECT_EQ(Describe(outcome.records),
            (std::vector<std::string>{
                kJobBegin, kSignal1, kMode0, "CmdJump x=0 y=0 z=0 length=0 delay=100",
                "CmdMark x=10 y=0 z=0 length=10 delay=100", kSignal0, kJobEnd}));
}

TEST_F(JobFramingTest, ASecondJobStartsFromTheStateTheFirstLeft) {
  // At 500 bits per millimetre (1, 1) becomes (500, 500). In the second job the line's end (2, 1)
  // becomes (1000, 500), so the mark is 500 long.
  harness_.RunJob("", "setunits(2) image.moveto(1, 1)");
  // Still millimetres, still at (500, 500); the first jump is sent in place with length 0.
  JobOutcome outcome = harness_.RunJob("", "image.line(1, 1, 2, 1)");
  EXPECT_EQ(Describe(outcome.records),
            (std::vector<std::string>{
                kJobBegin, kSignal1, kMode0, "CmdJump x=500 y=500 z=0 length=0 delay=100",
                "CmdMark x=1000 y=500 z=0 length=500 delay=100", kSignal0, kJobEnd}));
}

TEST_F(JobFramingTest, SettingsSectionsByVersion) {
  JobSettings settings;
  // A set ModeFlag is what turns the opening pair into signal 0 and mode 1 in the cases below.
  settings.ModeFlag = 1;
  settings.Units = kUnitsMillimetres;
  settings.SpeedOverride = true;
  settings.OverrideSpeed = 2000;  // mm/s: 2000 x 500 bits / 1e6 = 1 bit per microsecond
  settings.EndSignal = false;
  settings.Park = true;
  // In bits at 500 per millimetre this is (500, 1000, 250), the target of the version 2 park jump.
  settings.ParkX = 1, settings.ParkY = 2, settings.ParkZ = 0.5f;
  struct Case {
    uint32_t version;
    bool speed_override;
    std::vector<std::string> records;
  };
  // Version 1 adds the speed override to what version 0 applies, and version 2 adds the park
  // position and the end signal choice. Version 2 has to stay last: its park jump leaves the
  // position away from the origin, and a case after it would no longer see a first jump of length
  // 0.
  const Case cases[] = {
      // Version 0: mode and units only; the override is switched off, the end signal sent.
      {0,
       false,
       {kJobBegin, kSignal0, kMode1, "CmdJump x=0 y=0 z=0 length=0 delay=100", kSignal0, kJobEnd}},
      {1,
       true,
       {kJobBegin, kSignal0, kMode1, "CmdJump x=0 y=0 z=0 length=0 delay=100", kSignal0, kJobEnd}},
      // Version 2 parks in the units of its own section and drops the final signal.
      {2,
       true,
       {kJobBegin, kSignal0, kMode1, "CmdJump x=0 y=0 z=0 length=0 delay=100",
        "CmdJump x=500 y=1000 z=250 length=1144 delay=100", kJobEnd}},
  };
  for (const Case& c : cases) {
    // Starts from the opposite of the expected value, so the check below passes only if the job's
    // settings section wrote the flag. Version 0 starts with the override on and must end with it
    // off.
    GetJobContext().SpeedOverride = !c.speed_override;
    JobOutcome outcome =
        harness_.RunJob(SettingsPackage(c.version, settings, "image.moveto(0, 0)"));
    EXPECT_EQ(Describe(outcome.records), c.records) << "version " << c.version;
    EXPECT_EQ(GetJobContext().Units, kUnitsMillimetres) << "version " << c.version;
    EXPECT_EQ(GetJobContext().SpeedOverride, c.speed_override) << "version " << c.version;
    if (c.speed_override) {
      EXPECT_FLOAT_EQ(GetJobContext().OverrideSpeed, 1.0f) << "version " << c.version;
    }
  }
  // Later jobs without a settings section do not touch the flag, so an override left on would
  // reach the tests that follow.
  GetJobContext().SpeedOverride = false;
}

TEST_F(JobFramingTest, AStoppedJobSendsNothingMoreAndNoJobEnd) {
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  // Bytes still recorded from SetUp's job would end the wait below before this job had sent
  // anything.
  driver.Recorder()->Clear();
  // The script loops forever, so only the stop can end it. It runs on its own thread because this
  // one has to watch the recorder and request the stop.
  std::thread job([this] {
    harness_.Run(JobHarness::ScriptPackage("", "while true do image.line(0, 0, 100, 0) end"));
  });
  // Stop once the first block has reached the device.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline keeps a job that sends nothing from hanging the test; the stop and join still
  // follow, and the record count check then fails.
  while (driver.Recorder()->Bytes().empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  StopScriptJob();
  job.join();
  std::vector<std::string> messages = JobHarness::TakeMessages();
  // RunScript records the interruption, and the later stop check in RunJobPackage records it only
  // when no error is present, so one stop gives one message.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Interrupted!"), std::string::npos) << messages[0];
  DecodedCommands received = JobHarness::ReceivedRecords();
  EXPECT_EQ(received.error, "");
  // Begin, signal, mode and at least one motion record; the loop below starts at index 3, just
  // after the three framing records.
  ASSERT_GE(received.records.size(), 4u);
  EXPECT_EQ(DescribeCommand(received.records[0]), kJobBegin);
  EXPECT_EQ(DescribeCommand(received.records[1]), kSignal1);
  // Whole blocks of the job's lines, then nothing: no final job signal, no job end.
  for (size_t i = 3; i < received.records.size(); ++i) {
    ASSERT_TRUE(received.records[i].code == kCmdJump || received.records[i].code == kCmdMark)
        << i << ": " << DescribeCommand(received.records[i]);
  }
}

}  // namespace
}  // namespace vantrel
