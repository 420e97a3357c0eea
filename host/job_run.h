// `vantrel run`: the job runner (runner/job_runner.h) with the tool's ways: every message printed
// on standard output as it arrives, a progress line on a terminal, the stream file, the
// preview and the stats after the job, and signals turned into job control: the first SIGINT
// (or SIGTERM, or SIGHUP) stops the job, a second one ends the process; SIGUSR1 pauses and
// SIGUSR2 resumes.
#ifndef VANTREL_HOST_JOB_RUN_H_
#define VANTREL_HOST_JOB_RUN_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "host/job_options.h"
#include "render/mark_renderer.h"
#include "render/move_spool.h"
#include "runner/job_runner.h"

namespace vantrel {

struct RunOptions {
  JobOptions job;
  std::string stream_file;   // every byte the device received
  std::string preview_file;  // .svg or .png
  bool preview_jumps = false;
  double spot_mm = kDefaultSpotMm;  // the beam's spot, as the preview draws it
  bool stats = false;
  bool progress = true;  // on standard error, when it is a terminal
  std::vector<runner::InputChange> inputs;
  std::optional<long> input_timeout_ms;
  std::optional<runner::ConveyorSettings> conveyor;  // moves the part of an on-the-fly job
  bool dry_run = false;  // a trial: the job leaves counters as they are (VANTREL_DRY_RUN)
  // Called after the job with every move it made, while Ctrl-C is still watched (the first one
  // sets *cancel): `vantrel verify`. Its result, when not 0, is the exit status.
  std::function<int(MoveSpool* moves, const std::atomic<bool>* cancel)> after;
};

// Parses "PIN=LEVEL[@MS]".
bool ParseInputChange(const std::string& text, runner::InputChange* change);

// Prints what --stats shows: lengths, counts and the estimated time; the clipped moves when
// they are known (a stream file does not tell).
void PrintStats(const krxsim::HeadReport& report, const MachineSettings& machine,
                std::optional<uint64_t> clipped);

// Runs the job; returns the exit status: 0 the job completed without a script error, 1 a script
// error or a stop, 2 a file or setup error or a failed write to standard output (with a message
// on standard error). Every file and setting is checked before the job starts.
int RunJob(const RunOptions& options);

}  // namespace vantrel

#endif  // VANTREL_HOST_JOB_RUN_H_
