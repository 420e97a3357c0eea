// A job ends whatever the device does: each fault of the simulated driver at a moment of the job,
// with no request, a stop, or a pause then a stop, through the runner as every host runs jobs.
// Each case checks the outcome, the messages, how much of the stream reached the head, and that
// the job ended well within a generous bound (a bound, not a speed measurement: the stop-latency
// benchmark measures). Also: a simulated interlock runs the job's handler.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "driver/simulated_driver.h"
#include "formats/package_builder.h"
#include "runner/job_runner.h"

namespace vantrel::runner {
namespace {

using Clock = std::chrono::steady_clock;
using krxsim::FaultKind;

// Generous: a job that a fault would hold for ever fails the test instead of hanging it.
constexpr auto kBound = std::chrono::seconds(5);

std::vector<uint8_t> Package(const std::string& script) { return ScriptPackage("", script); }

class Messages : public JobObserver {
 public:
  void OnMessage(const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back(text);
    changed_.notify_all();
  }
  bool WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kBound, [&] {
      return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
    });
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

// Some 90 kB of lines, then a wait for the hardware's event.
// It begins once the host sets register 7.
constexpr char kJob[] =
    "report('start') while io.readregister(7) == 0 do end\n"
    "for i = 1, 3000 do image.line(0, 0, i, 1) end laser.waitforend() report('end')";

enum class Moment { kFirstBlock, kMidJob, kWaitForEnd, kPause };
enum class Request { kNone, kStop, kPauseThenStop };

constexpr char kWrite5[] =
    "[1,0]Transfer to the device failed (SendData 5): SendData() - DeviceDriver.WriteFile() "
    "returned Error= 1117";
constexpr char kRequest1117[] =
    "[1,0]Transfer to the device failed (SendData 7): SendData() - "
    "IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 1117";
constexpr char kRequest1167[] =
    "[1,0]Transfer to the device failed (SendData 7): SendData() - "
    "IOCTL_KRX_GET_BUF_POOL_SEGMENT returned Error= 1167";
constexpr char kInterrupted[] = "[1,0]Interrupted!";

struct Case {
  FaultKind kind;
  Moment moment;
  Request request;
  JobOutcome outcome;
  std::vector<std::string> messages;  // after "[2,-1]start"
  bool all_bytes = false;  // the whole job reached the head (else less than the fault's point + a block)
};

uint64_t PointOf(Moment moment) { return moment == Moment::kMidJob ? 20000 : 0; }

const Case kCases[] = {
    {FaultKind::kWrite, Moment::kFirstBlock, Request::kNone, JobOutcome::kScriptError, {kWrite5}, false},
    {FaultKind::kWrite, Moment::kMidJob, Request::kNone, JobOutcome::kScriptError, {kWrite5}, false},
    {FaultKind::kWrite, Moment::kPause, Request::kNone, JobOutcome::kScriptError,
     {"[2,-1]Job paused.", "[2,-1]Job resumed.", kWrite5}, false},
    {FaultKind::kRequest, Moment::kMidJob, Request::kNone, JobOutcome::kScriptError,
     {kRequest1117}, false},
    {FaultKind::kError, Moment::kMidJob, Request::kNone, JobOutcome::kScriptError,
     {kRequest1117}, false},
    {FaultKind::kError, Moment::kFirstBlock, Request::kNone, JobOutcome::kScriptError,
     {kRequest1117}, false},
    {FaultKind::kGone, Moment::kMidJob, Request::kNone, JobOutcome::kScriptError,
     {kRequest1167}, false},
    {FaultKind::kStall, Moment::kFirstBlock, Request::kStop, JobOutcome::kStopped,
     {kInterrupted}, false},
    {FaultKind::kStall, Moment::kMidJob, Request::kStop, JobOutcome::kStopped, {kInterrupted}, false},
    {FaultKind::kStall, Moment::kPause, Request::kStop, JobOutcome::kStopped,
     {"[2,-1]Job paused.", kInterrupted}, false},
    {FaultKind::kPool, Moment::kFirstBlock, Request::kStop, JobOutcome::kStopped,
     {kInterrupted}, false},
    {FaultKind::kPool, Moment::kMidJob, Request::kPauseThenStop, JobOutcome::kStopped,
     {kInterrupted}, false},
    {FaultKind::kNoEvent, Moment::kWaitForEnd, Request::kStop, JobOutcome::kStopped,
     {kInterrupted}, true},
    {FaultKind::kNoEvent, Moment::kWaitForEnd, Request::kPauseThenStop, JobOutcome::kStopped,
     {"[2,-1]Job paused.", kInterrupted}, true},
    {FaultKind::kNoEvent, Moment::kPause, Request::kStop, JobOutcome::kStopped,
     {"[2,-1]Job paused.", kInterrupted}, false},
};

class FaultTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("VANTREL_KRX_FAULT"); }
};

TEST_F(FaultTest, EveryFaultEndsTheJobAsDocumented) {
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(krxsim::FaultName(c.kind)) + " moment " +
                 std::to_string(int(c.moment)) + " request " + std::to_string(int(c.request)));
    // The runner resets the driver as the job starts, which arms the setting's fault; a fault
    // during a pause is armed once the job holds.
    if (c.moment != Moment::kPause) {
      std::string fault = std::string(krxsim::FaultName(c.kind)) + "@" +
                          std::to_string(PointOf(c.moment));
      setenv("VANTREL_KRX_FAULT", fault.c_str(), 1);
    }
    Messages messages;
    JobRunner runner;
    JobRequest request;
    request.package = Package(kJob);
    request.progress_interval = std::chrono::milliseconds(0);
    ASSERT_TRUE(runner.Start(request, &messages));
    unsetenv("VANTREL_KRX_FAULT");
    ASSERT_TRUE(messages.WaitFor("[2,-1]start"));
    if (c.moment == Moment::kPause) {
      runner.Pause();
      ASSERT_TRUE(messages.WaitFor("[2,-1]Job paused."));
      driver.InjectFault(krxsim::Fault{c.kind, 0});
      driver.SetRegister(7, 1);
      if (c.request == Request::kNone) runner.Resume();
    } else if (driver.SetRegister(7, 1); c.request != Request::kNone) {
      // The fault holds before the host acts.
      ASSERT_TRUE(driver.WaitUntilFaultFired());
    }
    Clock::time_point asked = Clock::now();
    if (c.request == Request::kPauseThenStop) {
      runner.Pause();
      // Where the job can hold (not inside a transfer), it says so before the stop comes.
      if (std::find(c.messages.begin(), c.messages.end(), "[2,-1]Job paused.") !=
          c.messages.end()) {
        ASSERT_TRUE(messages.WaitFor("[2,-1]Job paused."));
      }
      asked = Clock::now();
    }
    if (c.request != Request::kNone) runner.Stop();
    JobEnd end = runner.Wait();
    EXPECT_LT(Clock::now() - asked, kBound);
    EXPECT_EQ(end.outcome, c.outcome);
    std::vector<std::string> expected = {"[2,-1]start"};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(messages.all(), expected);
    if (c.all_bytes) {
      EXPECT_GT(end.totals.bytes, 80000u);
    } else {
      EXPECT_LT(end.totals.bytes, PointOf(c.moment) + 16384);
    }
    if (c.kind == FaultKind::kError) {
      EXPECT_NE(std::find(end.warnings.begin(), end.warnings.end(),
                          "the device reported a hardware error (code 1117)"),
                end.warnings.end());
    }
  }
  // Once the fault is over the next job runs normally.
  Messages messages;
  JobRunner runner;
  JobRequest request;
  request.package = Package("report('start') image.line(0, 0, 1, 1) report('end')");
  ASSERT_TRUE(runner.Start(request, &messages));
  EXPECT_EQ(runner.Wait().outcome, JobOutcome::kCompleted);
  EXPECT_EQ(messages.all(), (std::vector<std::string>{"[2,-1]start", "[2,-1]end"}));
}

TEST_F(FaultTest, ASimulatedInterlockRunsTheJobsHandler) {
  Messages messages;
  JobRunner runner;
  JobRequest request;
  request.package = Package(
      "system.setinterlockhandler(function(pin) report('interlock ' .. pin) done = true end)\n"
      "report('ready') while not done do end report('end')");
  ASSERT_TRUE(runner.Start(request, &messages));
  ASSERT_TRUE(messages.WaitFor("[2,-1]ready"));
  krxsim::SimulatedDriver::Instance().TripInterlock(0x6);
  EXPECT_EQ(runner.Wait().outcome, JobOutcome::kCompleted);
  EXPECT_EQ(messages.all(), (std::vector<std::string>{"[2,-1]ready",
                                                       "[2,-1]interlock Pin.Din.Interlock2",
                                                       "[2,-1]end"}));
}

}  // namespace
}  // namespace vantrel::runner
