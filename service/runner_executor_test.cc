// The service's executor on the real runner: a stop or pause that comes after the queue took a
// job but before the job reached the device acts once it has, and what was asked for an earlier
// job does not touch the next.
#include "service/runner_executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "formats/package_builder.h"

namespace vantrel::service {
namespace {

std::vector<uint8_t> Package(const std::string& script) { return ScriptPackage("", script); }

class Quiet : public JobObserver {
 public:
  void OnMessage(const std::string& text) override { messages.push_back(text); }
  void OnPaused(bool) override {}
  void OnProgress(const JobProgress&) override {}
  void OnMove(const krxsim::HeadMove&) override {}
  std::vector<std::string> messages;  // the runner's message thread alone writes them
};

const char kLongJob[] =
    "setunits(units.millimeters) laser.markspeed = 100\n"
    "for i = 1, 200 do image.line(0, 0, 10, 0) sleep(50) end\n"
    "report('ran to its end')\n";

TEST(RunnerExecutorTest, AStopBeforeTheJobReachedTheDeviceEndsItOnceItHas) {
  auto executor = MakeRunnerExecutor();
  executor->PrepareForJob();
  executor->Pause();
  executor->Stop();  // outranks the pause
  Quiet observer;
  auto start = std::chrono::steady_clock::now();
  JobOutcome outcome = executor->Run(Package(kLongJob), &observer);
  EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (const std::string& m : observer.messages) EXPECT_NE(m, "[2,-1]ran to its end");
}

TEST(RunnerExecutorTest, WhatWasAskedForAnEarlierJobDoesNotTouchTheNext) {
  auto executor = MakeRunnerExecutor();
  executor->PrepareForJob();
  Quiet first;
  EXPECT_EQ(executor->Run(Package("report('one')"), &first).end, JobOutcome::End::kCompleted);
  executor->Stop();  // late: the job is over
  executor->PrepareForJob();
  Quiet second;
  EXPECT_EQ(executor->Run(Package("report('two')"), &second).end, JobOutcome::End::kCompleted);
  EXPECT_EQ(second.messages, std::vector<std::string>{"[2,-1]two"});
  // A pause taken back by a resume before the job started leaves it running to its end.
  executor->PrepareForJob();
  executor->Pause();
  executor->Resume();
  Quiet third;
  EXPECT_EQ(executor->Run(Package("report('three')"), &third).end, JobOutcome::End::kCompleted);
}

}  // namespace
}  // namespace vantrel::service
