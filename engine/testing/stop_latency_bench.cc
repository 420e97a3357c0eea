// Time from StopScriptJob to the end of ExecuteScriptJob, for every kind of job of the control
// tests: the host stops the job once it shows it is where its kind is about, from another thread,
// as a host does. Prints the 50th and 99th percentile per kind over many runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/testing/job_kinds.h"
#include "engine/testing/running_job.h"
#include "engine/vantrel.h"
#include "platform/testing/controller_root.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 200;

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace

int main() {
  using namespace vantrel;
  vantrel::testing::ControllerRoot root;
  WriteJobKindFiles(root);
  JobHarness harness;
  JobHarness::Driver().SetRegister(kReleaseRegister, 0);
  std::printf("%-45s %10s %10s  (ms from the stop to the job's end, %d runs)\n", "job kind",
              "p50", "p99", kRuns);
  for (const JobKind& kind : kJobKinds) {
    std::vector<double> latencies;
    for (int run = 0; run < kRuns; ++run) {
      RunningJob job(&harness, std::string(kPrelude) + kind.script);
      if (!EnterJobKind(kind, &job)) {
        std::fprintf(stderr, "%s: the job did not get ready\n", kind.name);
        return 1;
      }
      Clock::time_point stop = Clock::now();
      StopScriptJob();
      job.Join();
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stop).count());
      job.Finish();
    }
    std::printf("%-45s %10.3f %10.3f\n", kind.name, Percentile(latencies, 0.5),
                Percentile(latencies, 0.99));
  }
  // A native loop of millions of steps, stopped once its first blocks reach the device.
  krxsim::SimulatedDriver& driver = JobHarness::Driver();
  std::vector<double> latencies;
  for (int run = 0; run < kRuns / 10; ++run) {
    driver.WaitUntilDrained();
    size_t before = driver.SegmentsWritten();
    RunningJob job(&harness, "image.arc(0, 0, 1, 0, 1e9)");
    if (!WaitUntil([&] { return driver.SegmentsWritten() >= before + 3; })) return 1;
    Clock::time_point stop = Clock::now();
    StopScriptJob();
    job.Join();
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stop).count());
    job.Finish();
  }
  std::printf("%-45s %10.3f %10.3f\n", "image.arc of 18 million chords",
              Percentile(latencies, 0.5), Percentile(latencies, 0.99));
  return 0;
}
