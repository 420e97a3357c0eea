// Stop, pause, resume and interlocks, each made from a host thread while a job runs on another.
// The host side never guesses how long the job takes: it waits for what the job shows (a message,
// a record at the device, a full queue) before it acts.
#include "engine/core/interrupts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/report_queue.h"
#include "engine/stream/command_stream.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/running_job.h"
#include "engine/testing/script_test_state.h"
#include "engine/vantrel.h"
#include "formats/command_format.h"
#include "link/kestrum.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// Scripts that loop until the interlock handler lets them go, so that the host decides when
// they end.
const char kLoopUntilInterlock[] =
    "system.setinterlockhandler(function(pin) report(pin) released = true end)\n"
    "report('ready')\n"
    "while not released do end\n"
    "report('end')";
const char kLoopForever[] = "report('ready')\nwhile true do end";

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { JobHarness::TakeMessages(); }
  JobHarness harness_;
};

TEST_F(InterruptTest, PauseThenStop) {
  RunningJob job(&harness_, kLoopForever);
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  PauseScriptJob();
  ASSERT_TRUE(job.WaitForMessage("[2,-1]Job paused."));
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[2,-1]Job paused.", "[1,0]Interrupted!"}));
}

TEST_F(InterruptTest, PauseThenResume) {
  RunningJob job(&harness_, kLoopUntilInterlock);
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  PauseScriptJob();
  ASSERT_TRUE(job.WaitForMessage("[2,-1]Job paused."));
  // A second pause while paused changes nothing.
  PauseScriptJob();
  ResumeScriptJob();
  ASSERT_TRUE(job.WaitForMessage("[2,-1]Job resumed."));
  OnFpgaException(0x1);
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[2,-1]Job paused.", "[2,-1]Job resumed.",
                                    "[2,-1]Pin.Din.Interlock1", "[2,-1]end"}));
}

TEST_F(InterruptTest, PauseAfterStopIsIgnored) {
  RunningJob job(&harness_, kLoopForever);
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  StopScriptJob();
  PauseScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[1,0]Interrupted!"}));
  EXPECT_FALSE(GetJobState().PauseRequested.load());
}

TEST_F(InterruptTest, InterlockNamesTheLowestTrippedPin) {
  struct Case {
    uint32_t mask;
    const char* pin;
  } cases[] = {{0x6, "Pin.Din.Interlock2"}, {0x8, "Pin.Din.Interlock4"},
               {0xC, "Pin.Din.Interlock3"}, {0x31, "Pin.Din.Interlock1"}};
  for (const Case& c : cases) {
    RunningJob job(&harness_, kLoopUntilInterlock);
    ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
    OnFpgaException(c.mask);
    EXPECT_EQ(job.Finish(),
              (Messages{"[2,-1]ready", std::string("[2,-1]") + c.pin, "[2,-1]end"}))
        << c.mask;
  }
}

TEST_F(InterruptTest, InterlockWithoutPinBitsKeepsThePreviousName) {
  RunningJob first(&harness_, kLoopUntilInterlock);
  ASSERT_TRUE(first.WaitForMessage("[2,-1]ready"));
  OnFpgaException(0x4);
  first.Finish();
  RunningJob second(&harness_, kLoopUntilInterlock);
  ASSERT_TRUE(second.WaitForMessage("[2,-1]ready"));
  OnFpgaException(0x10);
  EXPECT_EQ(second.Finish(), (Messages{"[2,-1]ready", "[2,-1]Pin.Din.Interlock3", "[2,-1]end"}));
}

TEST_F(InterruptTest, InterlockDuringAPauseEndsIt) {
  RunningJob job(&harness_, kLoopUntilInterlock);
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  PauseScriptJob();
  ASSERT_TRUE(job.WaitForMessage("[2,-1]Job paused."));
  OnFpgaException(0x2);
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[2,-1]Job paused.", "[2,-1]Job resumed.",
                                    "[2,-1]Pin.Din.Interlock2", "[2,-1]end"}));
}

TEST_F(InterruptTest, InterlockAfterAStopLeavesTheStop) {
  RunningJob job(&harness_, kLoopUntilInterlock);
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  StopScriptJob();
  OnFpgaException(0x1);
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[1,0]Interrupted!"}));
}

TEST_F(InterruptTest, InterlockWithoutHandlerIsIgnored) {
  RunningJob job(&harness_,
                 "report('ready')\n"
                 "local n = 0\n"
                 "while true do n = n + 1 end");
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  // With no handler the interlock is recorded and nothing else happens; a stop ends the script.
  OnFpgaException(0x1);
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[1,0]Interrupted!"}));
}

TEST_F(InterruptTest, AnErrorInTheHandlerEndsTheScript) {
  RunningJob job(&harness_,
                 "system.setinterlockhandler(function(pin) error('tripped ' .. pin, 0) end)\n"
                 "report('ready')\n"
                 "while true do end");
  ASSERT_TRUE(job.WaitForMessage("[2,-1]ready"));
  OnFpgaException(0x1);
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]ready", "[1,0]tripped Pin.Din.Interlock1"}));
}

bool HasRecord(const DecodedCommands& decoded, uint16_t code) {
  return std::any_of(decoded.records.begin(), decoded.records.end(),
                     [code](const CommandRecord& r) { return r.code == code; });
}

// Whether the device has taken a record with this code so far; for polling while a job runs.
bool DeviceReceived(uint16_t code) {
  std::vector<uint8_t> bytes = JobHarness::Driver().Recorder()->Bytes();
  return HasRecord(DecodeCommands(bytes.data(), bytes.size()), code);
}

// Whether a record with this code reached the device, once the driver has taken all it was
// given; for after the job.
bool ReachedDevice(uint16_t code) { return HasRecord(JobHarness::ReceivedRecords(), code); }

TEST_F(InterruptTest, StopInsideWaitForEnd) {
  JobHarness::Driver().Recorder()->Clear();
  RunningJob job(&harness_, "laser.waitforend()\nreport('not reached')");
  // The wait-for-event command is flushed before the wait begins.
  ASSERT_TRUE(WaitUntil([] { return DeviceReceived(kCmdWaitForEvent); }));
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[1,0]Interrupted!"}));
  EXPECT_FALSE(ReachedDevice(kCmdJobEnd));
}

TEST_F(InterruptTest, PauseInsideWaitForEnd) {
  JobHarness::Driver().Recorder()->Clear();
  RunningJob job(&harness_, "laser.waitforend()\nreport('not reached')");
  ASSERT_TRUE(WaitUntil([] { return DeviceReceived(kCmdWaitForEvent); }));
  PauseScriptJob();
  ASSERT_TRUE(job.WaitForMessage("[2,-1]Job paused."));
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]Job paused.", "[1,0]Interrupted!"}));
}

TEST_F(InterruptTest, WaitForEndReturnsOnTheHardwareEvent) {
  JobHarness::Driver().Recorder()->Clear();
  RunningJob job(&harness_, "laser.waitforend()\nreport('done')");
  // The hardware answers the wait command with event 16; the host's event thread forwards what
  // the device link hands it.
  ASSERT_TRUE(WaitUntil([] { return DeviceReceived(kCmdWaitForEvent); }));
  SetFpgaEvent(15);
  SetFpgaEvent(17);
  EXPECT_FALSE(GetJobState().HardwareEvent.load());
  ASSERT_TRUE(JobHarness::Driver().PushEvent(16, 0, 0));
  uint32_t first = 0, second = 0, third = 0;
  ASSERT_EQ(NextEvent(&first, &second, &third), 1);
  SetFpgaEvent(first);
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]done"}));
  EXPECT_TRUE(ReachedDevice(kCmdJobEnd));
}

TEST_F(InterruptTest, StopWhileTheReportQueueIsFull) {
  RunningJob job(&harness_, "for i = 1, 1000 do report(i) end");
  ASSERT_TRUE(WaitUntil(
      [] { return GetReportQueue().ApproximateSize() > ReportQueue::kHighWaterMark; }));
  StopScriptJob();
  Messages messages = job.Finish();
  // The queue held one report above its mark; the report that was waiting for room is not
  // queued (the stop ends the script inside the wait), and none is lost or out of order.
  ASSERT_EQ(messages.size(), ReportQueue::kHighWaterMark + 2);
  EXPECT_EQ(messages.back(), "[1,0]Interrupted!");
  for (size_t i = 0; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i], "[2,-1]" + std::to_string(i + 1));
  }
}

TEST_F(InterruptTest, StopDuringALongDrawingLoop) {
  JobHarness::Driver().Recorder()->Clear();
  RunningJob job(&harness_,
                 "setunits(units.bits)\n"
                 "while true do image.line(0, 0, 100, 100) end");
  krxsim::SimulatedDriver& driver = JobHarness::Driver();
  ASSERT_TRUE(WaitUntil([&] { return driver.SegmentsWritten() >= 3; }));
  StopScriptJob();
  size_t written_at_stop = driver.SegmentsWritten();
  job.Finish();
  // A block whose send had begun when the stop came may still arrive; nothing after it.
  uint32_t segment = driver.ActualPoolParams().segment_size;
  size_t segments_per_block = (CommandStream::kFlushThreshold + 512 + segment - 1) / segment;
  EXPECT_LE(driver.SegmentsWritten(), written_at_stop + segments_per_block);
  EXPECT_FALSE(ReachedDevice(kCmdJobEnd));
  EXPECT_EQ(JobHarness::TakeMessages(), Messages{});
}

TEST_F(InterruptTest, PauseHoldsTheSendSequence) {
  JobHarness::Driver().Recorder()->Clear();
  RunningJob job(&harness_,
                 "setunits(units.bits)\n"
                 "while true do image.line(0, 0, 100, 100) end");
  krxsim::SimulatedDriver& driver = JobHarness::Driver();
  ASSERT_TRUE(WaitUntil([&] { return driver.SegmentsWritten() >= 2; }));
  PauseScriptJob();
  ASSERT_TRUE(job.WaitForMessage("[2,-1]Job paused."));
  size_t written_while_paused = driver.SegmentsWritten();
  // The job thread sits in the pause hook, so nothing more can be sent until the stop.
  EXPECT_TRUE(GetJobContext().JobRunning.load());
  EXPECT_EQ(driver.SegmentsWritten(), written_while_paused);
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]Job paused.", "[1,0]Interrupted!"}));
  EXPECT_EQ(driver.SegmentsWritten(), written_while_paused);
}

// A pause with no job at all only sets the flag: the next job runs and is not held.
TEST_F(InterruptTest, PauseWithoutAJobDoesNotHoldTheNext) {
  // A stop of an earlier job would make the pause be ignored; a job of its own clears it.
  harness_.RunScripts("", "");
  PauseScriptJob();
  EXPECT_TRUE(GetJobState().PauseRequested.load());
  EXPECT_EQ(harness_.RunScripts("", "report('ran')"), Messages{"[2,-1]ran"});
  EXPECT_FALSE(GetJobState().PauseRequested.load());
}

// A pause that comes once ExecuteScriptJob has begun, before its script state is current, is
// kept for the state and holds the job at its first step.
TEST_F(InterruptTest, APauseWaitsForTheStateOfAJobThatHasBegun) {
  BeginJob();
  PauseScriptJob();
  EXPECT_TRUE(ControlRequestPending());
  ScriptTestState state;
  MakeScriptStateCurrent(state.get());
  EXPECT_NE(lua_gethook(state.get()), nullptr);
  ResumeScriptJob();
  ReleaseScriptState();
  EndJob();
  EXPECT_FALSE(ControlRequestPending());
}

TEST_F(InterruptTest, ControlCallsWithoutAJob) {
  // A stop with no job is forgotten at the next job start.
  StopScriptJob();
  EXPECT_EQ(harness_.RunScripts("", "report('ran')"), Messages{"[2,-1]ran"});
  // An interlock with no job only records the pin and clears a pause.
  OnFpgaException(0x8);
  EXPECT_STREQ(GetJobState().InterlockPinName.load(), "Pin.Din.Interlock4");
  EXPECT_FALSE(GetJobState().PauseRequested.load());
  // Waiting for the end returns at once with no job.
  WaitForEndOfScriptJob();
}

}  // namespace
}  // namespace vantrel
