// Time from StopScriptJob to the end of ExecuteScriptJob, for every kind of job of the control
// tests: the host stops the job once it shows it is where its kind is about, from another thread,
// as a host does. Prints the 50th and 99th percentile per kind over many runs. Then the same for
// a job whose device fails in each of the simulated driver's ways, stopped once the fault holds,
// with the host's part of a stop that the job runner plays (the link's abort flag).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver_fault.h"
#include "driver/virtual_scan_head.h"
#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "engine/testing/job_kinds.h"
#include "engine/testing/running_job.h"
#include "engine/vantrel.h"
#include "link/kestrum.h"
#include "platform/testing/controller_root.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 200;

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

// A host's stop: the engine's, then the link's abort flag when the job does not end at once (a
// transfer may wait for a device that takes nothing); once the job is over the flag is cleared
// and the device reset for the next job.
void StopAsAHostDoes(vantrel::RunningJob* job) {
  StopScriptJob();
  Clock::time_point grace = Clock::now() + std::chrono::milliseconds(2);
  while (vantrel::GetJobContext().JobRunning.load() && Clock::now() < grace) {
  }
  if (vantrel::GetJobContext().JobRunning.load()) SetAbortFlag(1);
  job->Join();
  SetAbortFlag(0);
  Reset();
}

struct FaultRow {
  const char* name;
  krxsim::Fault fault;
  const char* script;
};

// A long job: some 30 bytes a line, blocks of 14,000 bytes.
constexpr char kLongJob[] = "for i = 1, 1e7 do image.line(0, 0, i % 1000, 1) end";
constexpr char kWaitingJob[] =
    "for i = 1, 3000 do image.line(0, 0, i, 1) end laser.waitforend() report('end')";

const FaultRow kFaultRows[] = {
    {"fault: head stalled mid-job", {krxsim::FaultKind::kStall, 30000}, kLongJob},
    {"fault: hardware error mid-job", {krxsim::FaultKind::kError, 30000}, kLongJob},
    {"fault: segment write fails mid-job", {krxsim::FaultKind::kWrite, 30000}, kLongJob},
    {"fault: segment request fails mid-job", {krxsim::FaultKind::kRequest, 30000}, kLongJob},
    {"fault: laser.waitforend's event never comes", {krxsim::FaultKind::kNoEvent, 0},
     kWaitingJob},
    {"fault: pool exhausted mid-job", {krxsim::FaultKind::kPool, 30000}, kLongJob},
    {"fault: device gone mid-job", {krxsim::FaultKind::kGone, 30000}, kLongJob},
};

// Runs the row and stops the job once the fault holds: a stalled head once the pool is full.
bool TimeFaultRow(const FaultRow& row, vantrel::JobHarness* harness, int runs) {
  krxsim::SimulatedDriver& driver = vantrel::JobHarness::Driver();
  // The head raises the event that the fault swallows.
  krxsim::HeadSettings settings;
  settings.keep_moves = false;
  std::shared_ptr<krxsim::SegmentConsumer> recorder = driver.InstallConsumer(
      std::make_shared<krxsim::VirtualScanHead>(krxsim::DriverPeripherals(), settings));
  std::vector<double> latencies;
  for (int run = 0; run < runs; ++run) {
    driver.InjectFault(row.fault);
    size_t refusals = driver.Refusals();
    vantrel::RunningJob job(harness, row.script);
    if (!driver.WaitUntilFaultFired() ||
        (row.fault.kind == krxsim::FaultKind::kStall && !driver.WaitUntilRefusals(refusals + 1))) {
      std::fprintf(stderr, "%s: the fault did not fire\n", row.name);
      return false;
    }
    Clock::time_point stop = Clock::now();
    StopAsAHostDoes(&job);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stop).count());
    driver.ClearFault();
    job.Finish();
  }
  driver.InstallConsumer(recorder);
  std::printf("%-45s %10.3f %10.3f\n", row.name, Percentile(latencies, 0.5),
              Percentile(latencies, 0.99));
  return true;
}

}  // namespace

int main() {
  using namespace vantrel;
  // A small pool, so that a stalled head holds the job after a few blocks.
  setenv("VANTREL_KRX_POOL_SIZE", "131072", 1);
  setenv("VANTREL_DEBUG_CONSOLE", "/dev/null", 1);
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
  EnableMsgQueue(1);
  for (const FaultRow& row : kFaultRows) {
    if (!TimeFaultRow(row, &harness, kRuns / 4)) return 1;
  }
  return 0;
}
