// sleep, datetime, system.devicetype and the stopwatch, run as job scripts with a fixed clock.
#include "engine/libraries/time_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/interrupts.h"
#include "engine/libraries/fixed_clock.h"
#include "engine/stream/command_stream.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/running_job.h"
#include "engine/vantrel.h"
#include "formats/command_format.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

class TimeLibraryTest : public ::testing::Test {
 protected:
  Messages Run(const std::string& script) { return harness_.RunScripts("", script); }

  FixedClock clock_;
  JobHarness harness_;
};

TEST_F(TimeLibraryTest, SleepWaitsInStepsOfAtMostAHundredMilliseconds) {
  struct Case {
    const char* script;
    std::vector<uint32_t> steps;
  };
  const Case cases[] = {
      {"sleep(250)", {100, 100, 50}},
      {"sleep(100)", {100}},
      {"sleep(1)", {1}},
      {"sleep(99.9)", {99}},
      {"sleep('30')", {30}},
      {"sleep(0)", {}},
      {"sleep(-5)", {}},
      {"sleep(0.5)", {}},
      // Beyond the 32-bit range the count saturates; a negative end is no wait at all.
      {"sleep(-1e300)", {}},
  };
  for (const Case& c : cases) {
    clock_.sleeps.clear();
    EXPECT_EQ(Run(c.script), Messages{}) << c.script;
    EXPECT_EQ(clock_.sleeps, c.steps) << c.script;
  }
}

TEST_F(TimeLibraryTest, SleepRunsAcrossTheWrapOfTheTickCounter) {
  clock_.SetTicks(0xFFFFFFC0u);  // 64 ms before the wrap
  EXPECT_EQ(Run("sleep(150)"), Messages{});
  EXPECT_EQ(clock_.sleeps, (std::vector<uint32_t>{100, 50}));
}

TEST_F(TimeLibraryTest, SleepSendsWhatWasDrawnBeforeItWaits) {
  // The stream's fill when the stopwatch reads the clock after the sleep: everything the line
  // added has gone to the device, even for a sleep of no time at all.
  for (const char* sleep : {"sleep(0)", "sleep(20)"}) {
    std::vector<int32_t> fills;
    clock_.on_ticks = [&] { fills.push_back(GetCommandStream().fill()); };
    JobOutcome outcome = harness_.RunJob(
        "", std::string("setunits(0) image.line(0, 0, 10, 10) ") + sleep + " stopwatch.time()");
    clock_.on_ticks = nullptr;
    EXPECT_EQ(outcome.messages, Messages{});
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back(), 0) << sleep;
    EXPECT_TRUE(std::any_of(outcome.records.begin(), outcome.records.end(),
                            [](const CommandRecord& r) { return r.code == kCmdMark; }));
  }
  // Without the sleep the line's records still wait in the buffer.
  std::vector<int32_t> fills;
  clock_.on_ticks = [&] { fills.push_back(GetCommandStream().fill()); };
  Run("setunits(0) image.line(0, 0, 10, 10) stopwatch.time()");
  clock_.on_ticks = nullptr;
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_GT(fills[0], 0);
}

TEST_F(TimeLibraryTest, AStopEndsALongSleepAtTheNextStep) {
  clock_.on_sleep = [] { RequestStop(); };
  EXPECT_EQ(Run("sleep(3600000) report('not reached')"), Messages{"[1,0]Interrupted!"});
  EXPECT_EQ(clock_.sleeps, std::vector<uint32_t>{100});
}

// With the platform's own clock: the host stops the job once it has said that it goes to sleep.
TEST(PlatformClockSleep, AStopFromTheHostEndsATenMinuteSleep) {
  JobHarness harness;
  RunningJob job(&harness, "report('sleeping') sleep(600000) report('no')");
  ASSERT_TRUE(job.WaitForMessage("[2,-1]sleeping"));
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]sleeping", "[1,0]Interrupted!"}));
}

TEST_F(TimeLibraryTest, AStopEndsASleepInsideACoroutine) {
  // The stop hook sits on the job's main state, not on the coroutine's.
  clock_.on_sleep = [] { RequestStop(); };
  Messages messages =
      Run("local co = coroutine.create(function() sleep(3600000) end)\n"
          "local ok, err = coroutine.resume(co)\n"
          "report(tostring(ok) .. ' ' .. tostring(err))\n");
  EXPECT_EQ(clock_.sleeps, std::vector<uint32_t>{100});
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "[1,0]Interrupted!");
}

TEST_F(TimeLibraryTest, APauseDuringASleepHoldsItUntilResumed) {
  // The host's side: it pauses during the first step and resumes once the job says it is paused.
  Messages host_view;
  std::thread host;
  clock_.on_sleep = [&] {
    if (clock_.sleeps.size() != 1) return;
    RequestPause();
    host = std::thread([&] {
      uint32_t start = GetTickCount();
      while (GetTickCount() - start < 20000) {
        for (std::string& m : JobHarness::TakeMessages()) host_view.push_back(std::move(m));
        if (!host_view.empty() && host_view.back() == "[2,-1]Job paused.") break;
        YieldProcessor();
      }
      RequestResume();
    });
  };
  harness_.Run(JobHarness::ScriptPackage("", "sleep(250) report('done')"));
  host.join();
  for (std::string& m : JobHarness::TakeMessages()) host_view.push_back(std::move(m));
  EXPECT_EQ(host_view, (Messages{"[2,-1]Job paused.", "[2,-1]Job resumed.", "[2,-1]done"}));
  EXPECT_EQ(clock_.sleeps, (std::vector<uint32_t>{100, 100, 50}));
}

TEST_F(TimeLibraryTest, AnInterlockDuringASleepRunsTheHandlerThere) {
  clock_.on_sleep = [this] {
    if (clock_.sleeps.size() == 1) SignalInterlock(0x2);
  };
  EXPECT_EQ(Run("system.setinterlockhandler(function(pin) report(pin) end)\n"
                "sleep(250) report('done')"),
            (Messages{"[2,-1]Pin.Din.Interlock2", "[2,-1]done"}));
  EXPECT_EQ(clock_.sleeps, (std::vector<uint32_t>{100, 100, 50}));
}

TEST_F(TimeLibraryTest, DateTimeExpandsDateTokensButNoVariables) {
  EXPECT_EQ(Run("hh = 'x' report(datetime('[HH]:[mm] [hh][tt] [hh2] [[DDDD]'))"),
            Messages{"[2,-1]16:45 04pm [hh2] [DDDD]"});
  EXPECT_EQ(Run("who = 'me' report(datetime('[who]'))"), Messages{"[2,-1][who]"});
  EXPECT_EQ(Run("report(datetime(12))"), Messages{"[2,-1]12"});
}

TEST_F(TimeLibraryTest, ArgumentErrors) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"sleep()", "[1,1] bad argument #1 to 'sleep' (number expected, got no value)"},
      {"sleep('soon')", "[1,1] bad argument #1 to 'sleep' (number expected, got string)"},
      {"x = datetime()", "[1,1] bad argument #1 to 'datetime' (string expected, got no value)"},
      {"x = datetime({})", "[1,1] bad argument #1 to 'datetime' (string expected, got table)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), Messages{c.message}) << c.script;
}

TEST_F(TimeLibraryTest, DeviceType) {
  EXPECT_EQ(Run("report(system.devicetype()) report(System.DeviceType())"),
            (Messages{"[2,-1]QV5810", "[2,-1]QV5810"}));
}

TEST_F(TimeLibraryTest, StopwatchCountsOnWhilePaused) {
  // start, 500 ms, pause, 300 ms, resume, 200 ms; time is read along the way.
  EXPECT_EQ(Run("report(stopwatch.time())\n"
                "stopwatch.start() sleep(500) stopwatch.pause()\n"
                "sleep(150) report(stopwatch.time()) sleep(150)\n"
                "stopwatch.resume() sleep(200) report(stopwatch.time())\n"
                "stopwatch.resume() report(stopwatch.time())\n"),
            (Messages{"[2,-1]0", "[2,-1]650", "[2,-1]700",
                      // A second resume after the same pause moves the start forward again.
                      "[2,-1]200"}));
}

TEST_F(TimeLibraryTest, StopwatchWithoutStart) {
  struct Case {
    const char* script;
    const char* time;
  };
  const Case cases[] = {
      // pause() and resume() start the watch first.
      {"stopwatch.pause() sleep(40)", "40"},
      {"stopwatch.resume() sleep(40)", "40"},
      // resume() without a pause since start() starts the count again from 0.
      {"stopwatch.start() sleep(70) stopwatch.resume() sleep(5)", "5"},
      {"stopwatch.start() sleep(70) stopwatch.start() sleep(5)", "5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string(c.script) + " report(stopwatch.time())"),
              Messages{std::string("[2,-1]") + c.time})
        << c.script;
  }
}

TEST_F(TimeLibraryTest, StopwatchStateIsKeptInSixteenBitHalves) {
  clock_.SetTicks(0xFFFFFFF0u);
  EXPECT_EQ(Run("stopwatch.start()\n"
                "local s = _stopwatchinst\n"
                "report(s.timestartedhigh .. ' ' .. s.timestartedlow .. ' ' ..\n"
                "       s.timepausedhigh .. ' ' .. s.timepausedlow)\n"
                "sleep(32) report(stopwatch.time())\n"),
            (Messages{"[2,-1]-1 65520 -1 65520", "[2,-1]32"}));
  // Each job starts without a watch.
  EXPECT_EQ(Run("report(tostring(_stopwatchinst)) report(stopwatch.time())"),
            (Messages{"[2,-1]nil", "[2,-1]0"}));
  // Halves that the script spoiled read as numbers or 0, never as a fault.
  EXPECT_EQ(Run("stopwatch.start() _stopwatchinst.timestartedhigh = 1e300\n"
                "_stopwatchinst.timestartedlow = 'x' report(type(stopwatch.time()))\n"
                "_stopwatchinst = 5 report(stopwatch.time())"),
            (Messages{"[2,-1]number", "[2,-1]0"}));
}

}  // namespace
}  // namespace vantrel
