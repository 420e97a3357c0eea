// The runner with the real engine, device link and simulated driver: every message arrives (the
// last one and more than the queue's 100 included), event 16 reaches the engine, stop, pause
// and resume from other threads, the inputs and moves of the head, and the failures of Start.
#include "runner/job_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "formats/package_builder.h"

namespace vantrel::runner {
namespace {

std::vector<uint8_t> Package(const std::string& script) { return ScriptPackage("", script); }

// Records what the runner says, and lets a test wait for a message.
class Recorder : public JobObserver {
 public:
  // Runs on the runner's message thread while the test thread may sit in WaitFor, so the list
  // changes under the lock and each new message wakes the waiter to search again.
  void OnMessage(const std::string& text) override {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back(text);
    changed_.notify_all();
  }
  void OnPhase(JobPhase phase) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      phases_.push_back(phase);
    }
    // Called after the lock is released: the hook may call Stop, which calls OnPhase again on this
    // same thread, and a std::mutex that is still held would deadlock there.
    if (phase == JobPhase::kStarting && on_starting) on_starting();
  }
  void OnProgress(const JobProgress&) override { ++progress_calls; }
  void OnMove(const Move& move) override {
    if (move.kind == Move::Kind::kMark) ++marks;
  }
  // A plain field is enough here: Wait returns only after OnEnd has returned, so a test that reads
  // it after Wait never races with this write.
  void OnEnd(const JobEnd& end) override { end_messages = end.messages; }

  // Searches the whole list, so a message that arrived before the call counts too. The text must
  // match exactly. After 10 seconds it gives false, so a lost message fails the test instead of
  // hanging it.
  bool WaitFor(const std::string& text) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] {
      return std::find(messages_.begin(), messages_.end(), text) != messages_.end();
    });
  }
  // Hands out a copy made under the lock, because the message thread may still be appending to the
  // original.
  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
  }
  std::vector<JobPhase> phases() {
    std::lock_guard<std::mutex> hold(lock_);
    return phases_;
  }

  // Runs inside Start, on the thread that called it. Set it before Start; empty means no hook.
  std::function<void()> on_starting;
  // Atomic because the runner's threads count while the test thread may read.
  std::atomic<int> progress_calls{0};
  std::atomic<int> marks{0};
  uint64_t end_messages = 0;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::vector<JobPhase> phases_;
};

// Replaces only the package, so the caller's other options stay as given. The runner is local, but
// Wait has seen the job's end before it is destroyed, so the recorder is no longer in use on
// return.
JobEnd RunToEnd(const std::string& script, Recorder* recorder, JobRequest request = {}) {
  JobRunner runner;
  request.package = Package(script);
  EXPECT_TRUE(runner.Start(std::move(request), recorder));
  return runner.Wait();
}

TEST(JobRunnerTest, JobsRunToTheirEndWithEveryMessage) {
  struct Case {
    const char* name;
    std::string script;
    JobOutcome outcome;
    // With a single message both entries are the same text.
    std::vector<std::string> first_and_last;
    size_t count;
  } cases[] = {
      {"one message, the last", "report('only')", JobOutcome::kCompleted,
       {"[2,-1]only", "[2,-1]only"}, 1},
      {"more than the queue holds",
       "for i = 1, 250 do report(i) end", JobOutcome::kCompleted, {"[2,-1]1", "[2,-1]250"}, 250},
      {"event 16 ends the wait", "image.line(0, 0, 1, 0) laser.waitforend() report('marked')",
       JobOutcome::kCompleted, {"[2,-1]marked", "[2,-1]marked"}, 1},
      {"a script error", "report('a')\nerror('late')", JobOutcome::kScriptError,
       {"[2,-1]a", "[1,2] late"}, 2},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    JobEnd end = RunToEnd(c.script, &recorder);
    std::vector<std::string> messages = recorder.messages();
    EXPECT_EQ(end.outcome, c.outcome) << c.name;
    // Must stop the test on a wrong count: front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(messages.size(), c.count) << c.name;
    EXPECT_EQ(messages.front(), c.first_and_last[0]) << c.name;
    EXPECT_EQ(messages.back(), c.first_and_last[1]) << c.name;
    EXPECT_EQ(end.messages, c.count) << c.name;
    EXPECT_EQ(recorder.end_messages, c.count) << c.name;
    EXPECT_EQ(recorder.phases().back(), JobPhase::kEnded) << c.name;
  }
}

TEST(JobRunnerTest, StopPauseAndResumeFromAnotherThread) {
  JobRunner runner;
  Recorder recorder;
  JobRequest request;
  // The script never ends by itself, so only the Stop below can finish the job.
  request.package = Package("report('started') while true do end");
  ASSERT_TRUE(runner.Start(std::move(request), &recorder));
  // Shows that the script is already running, so the pause reaches a job in progress and not one
  // still being set up.
  ASSERT_TRUE(recorder.WaitFor("[2,-1]started"));
  runner.Pause();
  ASSERT_TRUE(recorder.WaitFor("[2,-1]Job paused."));
  EXPECT_EQ(runner.phase(), JobPhase::kPaused);
  runner.Resume();
  ASSERT_TRUE(recorder.WaitFor("[2,-1]Job resumed."));
  runner.Stop();
  JobEnd end = runner.Wait();
  EXPECT_EQ(end.outcome, JobOutcome::kStopped);
  EXPECT_TRUE(end.stopped);
  // The interruption arrives as an error message, yet the outcome is kStopped and not
  // kScriptError.
  EXPECT_EQ(recorder.messages().back(), "[1,0]Interrupted!");
  EXPECT_EQ(runner.phase(), JobPhase::kEnded);

  // The same runner runs the next job.
  Recorder next;
  JobRequest again;
  again.package = Package("report('next')");
  ASSERT_TRUE(runner.Start(std::move(again), &next));
  EXPECT_EQ(runner.Wait().outcome, JobOutcome::kCompleted);
  EXPECT_EQ(next.messages(), std::vector<std::string>{"[2,-1]next"});
}

// A stop while the job is being set up (a host's Ctrl-C that came early): nothing runs.
TEST(JobRunnerTest, StopBeforeTheJobBeginsRunsNothing) {
  JobRunner runner;
  Recorder recorder;
  recorder.on_starting = [&runner] { runner.Stop(); };
  JobRequest request;
  request.package = Package("report('ran') image.line(0, 0, 1, 1)");
  // Start still succeeds although the stop came from inside it: a stopped job is an outcome for
  // Wait to return, not a failure to start.
  ASSERT_TRUE(runner.Start(std::move(request), &recorder));
  JobEnd end = runner.Wait();
  EXPECT_EQ(end.outcome, JobOutcome::kStopped);
  EXPECT_TRUE(recorder.messages().empty());
  EXPECT_EQ(end.totals.bytes, 0u);
}

TEST(JobRunnerTest, InputsMovesAndProgress) {
  Recorder recorder;
  JobRequest request;
  // The pin rises 150 ms after the start, well inside the default wait of 3 s. It has to change
  // during the job, since the script waits for a rising edge.
  request.inputs = {{0, true, std::chrono::milliseconds(150)}};
  request.moves = true;
  // With an interval of 20 ms, the 150 ms spent waiting for the input alone leave room for about
  // seven calls.
  request.progress_interval = std::chrono::milliseconds(20);
  JobEnd end = RunToEnd(
      "laser.markspeed = 100 io.waitforio(pin.din.startmark, trigger.edge.rising, 0, 0)\n"
      "image.line(0, 0, 1, 0) image.line(1, 0, 1, 1)",
      &recorder, request);
  EXPECT_EQ(end.outcome, JobOutcome::kCompleted);
  EXPECT_TRUE(end.warnings.empty());  // the input came before the wait gave up
  // One mark for each image.line; OnMove also gets the jumps, which the recorder does not count.
  EXPECT_EQ(recorder.marks.load(), 2);
  EXPECT_GT(recorder.progress_calls.load(), 0);
  EXPECT_GT(end.totals.records, 0u);
  EXPECT_EQ(end.record_counts.at("CmdMark"), 2u);
}

TEST(JobRunnerTest, StartRefusesWhatCannotRun) {
  // One job at a time in the process, through any runner.
  JobRunner first, second;
  JobRequest looping;
  looping.package = Package("while true do end");
  // The request is passed as a copy, so the same one can be offered again below.
  ASSERT_TRUE(first.Start(looping, nullptr));
  EXPECT_FALSE(second.Start(looping, nullptr));
  EXPECT_EQ(second.Wait().outcome, JobOutcome::kSetupFailure);
  EXPECT_FALSE(first.Start(looping, nullptr));  // its job has not ended
  first.Stop();
  EXPECT_EQ(first.Wait().outcome, JobOutcome::kStopped);
  JobRequest short_job;
  short_job.package = Package("report('now')");
  ASSERT_TRUE(second.Start(short_job, nullptr));  // the refused runner, once the process is free
  EXPECT_EQ(second.Wait().outcome, JobOutcome::kCompleted);

  struct Case {
    const char* name;
    const char* variable;
    const char* value;
    bool stream;
    JobOutcome outcome;
    const char* error;
  } cases[] = {
      {"bad pool size", "VANTREL_KRX_POOL_SIZE", "0", false, JobOutcome::kSetupFailure,
       "bad value for VANTREL_KRX_POOL_SIZE '0'"},
      {"a stream file on a real device", "VANTREL_KRX1_DEVICE", "/dev/null", true,
       JobOutcome::kSetupFailure, "need the simulated driver"},
  };
  for (const Case& c : cases) {
    // The environment belongs to the whole process, so the variable is unset as soon as the job's
    // end is known; left set, it would make the next case or the last job fail too.
    setenv(c.variable, c.value, 1);
    JobRunner runner;
    Recorder recorder;
    JobRequest request;
    request.package = Package("report('ran')");
    if (c.stream) request.stream_file = "/dev/null";
    EXPECT_FALSE(runner.Start(request, &recorder)) << c.name;
    JobEnd end = runner.Wait();
    unsetenv(c.variable);
    EXPECT_EQ(end.outcome, c.outcome) << c.name;
    // Looks for a part of the sentence only, so the wording around it may change.
    EXPECT_NE(end.error.find(c.error), std::string::npos) << c.name << ": " << end.error;
    EXPECT_TRUE(recorder.messages().empty()) << c.name;
  }
  // The failures left the process free for the next job.
  Recorder recorder;
  EXPECT_EQ(RunToEnd("report('after')", &recorder).outcome, JobOutcome::kCompleted);
}

}  // namespace
}  // namespace vantrel::runner
