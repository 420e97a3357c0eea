// The job runner: runs one job package on the device the way a controller's host must, so that a
// host (the vantrel tool, a network service, an integrator's program) only says what to run and
// hears what happens.
//
// What it does for the host:
//   - connects the device link to "KRX1:": the simulated driver with its virtual scan head, or
//     the Linux character device that VANTREL_KRX1_DEVICE names; resets the device and turns the
//     link's message queue on;
//   - runs ExecuteScriptJob on a job thread of its own;
//   - drains the report queue on a message thread as the job runs (a job that reports more than
//     100 messages is held until they are fetched), the last message included;
//   - hands the driver's events to the engine (event 16 ends laser.waitforend);
//   - turns Stop, Pause and Resume from any thread into the engine's exports, and repeats a stop
//     that came before the engine began the job (the engine forgets it when the job begins);
//   - sets the virtual scan head's inputs at their moments, writes what the device received to a
//     stream file, reports progress and every move, and waits until the device has worked
//     through what it was sent before it reports the end.
//
// One job at a time per process: the engine and the simulated driver exist once in a process, so
// a Start while another job runs (through any JobRunner) is refused. A JobRunner runs one job
// after another.
//
// Signals are not the runner's business: a program that stops a job on Ctrl-C turns the signal
// into a Stop call itself.
#ifndef VANTREL_RUNNER_JOB_RUNNER_H_
#define VANTREL_RUNNER_JOB_RUNNER_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/machine_settings.h"

#define VANTREL_RUNNER_API __attribute__((visibility("default")))

namespace vantrel::runner {

// An input of the virtual scan head, set to `level` at `at` after the job starts (at 0: before
// it starts). Pins as scripts number them: 0-9 pin.din, 16-31 pin.din.auxiliary.
struct InputChange {
  unsigned pin = 0;
  bool level = false;
  std::chrono::milliseconds at{0};
};

// The simulated conveyor that moves the part of an on-the-fly job: steady at counts_per_ms
// encoder counts per millisecond, or, when readings is not empty, a recording of the encoder, one
// reading per millisecond.
struct ConveyorSettings {
  double counts_per_ms = 0;
  std::vector<double> readings;
};

// What to run and how. The options marked "simulated" need the simulated driver: with a real
// device behind "KRX1:" the runner sees nothing of the job, and Start refuses them.
struct JobRequest {
  std::vector<uint8_t> package;  // the job package (at most 2 GiB - 1)
  MachineSettings machine = kDefaultMachineSettings;
  std::vector<InputChange> inputs;            // simulated
  std::optional<ConveyorSettings> conveyor;   // simulated; none: the part stands still
  // How long the head waits for an input that never comes before it goes on with a warning;
  // none: VANTREL_INPUT_WAIT_TIMEOUT_MS, else 3 s. Simulated.
  std::optional<std::chrono::milliseconds> input_wait_timeout;
  // A file that gets every byte the device receives, as it receives it ("-": standard output);
  // empty: none. Simulated.
  std::string stream_file;
  bool moves = false;  // hand every move of the head to JobObserver::OnMove. Simulated.
  std::chrono::milliseconds progress_interval{100};  // how often OnProgress comes
};

enum class JobPhase {
  kIdle,      // no job yet
  kStarting,  // Start sets the job up: a Stop from now on until the job begins means that the
              // job does not run at all
  kRunning,   // the script runs
  kPaused,    // a pause was asked for and not yet resumed
  kStopping,  // a stop was asked for; the script ends with "Interrupted!"
  kDraining,  // the script is over; the device works through what it still holds
  kEnded,     // OnEnd has been called, or Start failed; Wait returns at once
};

enum class JobOutcome {
  kCompleted,      // the job ran to its end without a script error
  kScriptError,    // a script error ended a script ("[1,line]text")
  kStopped,        // Stop came before the script ended
  kDeviceFailure,  // the device could not be connected or reset, or received a stream that
                   // does not decode
  kSetupFailure,   // the request or a setting was refused, or another job runs
};

// What the virtual scan head has done so far (all zero with a real device). Lengths in the
// head's bits; millimetres by the mean of the machine settings' x and y calibration.
struct JobProgress {
  std::chrono::steady_clock::duration elapsed{};  // since the job began
  uint64_t bytes = 0;    // the device received
  uint64_t records = 0;  // the head executed
  double marked_bits = 0;  // marks and raster lines
  double marked_mm = 0;
  double jump_bits = 0;
  double jump_mm = 0;
  uint64_t dots = 0;
  uint64_t raster_pixels = 0;  // of raster lines, marked (not white)
  double estimated_us = 0;  // the estimated time of the job so far in microseconds, by the
                            // head's timing
};

// One move of the virtual scan head, in field bits (16-bit, 0 at the centre). A dot has the same
// start and end; a raster line comes as the runs of its pixels that mark, each a kRaster move with
// the run's darkness.
struct Move {
  enum class Kind : uint8_t { kJump, kMark, kDot, kRaster };
  Kind kind = Kind::kJump;
  int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // A mark with the wobble on: the beam circles the path with wobble_amplitude bits of radius,
  // its phase going once round (1024 steps) in 1024 / wobble_phase_step advances of
  // wobble_advance_bits. Zero amplitude: no wobble.
  uint16_t wobble_amplitude = 0, wobble_phase_step = 0, wobble_advance_bits = 0;
  uint8_t level = 255;  // raster runs: how dark, 255 the laser's full pulse
};

struct JobEnd {
  JobOutcome outcome = JobOutcome::kCompleted;
  // Device and setup failures: what went wrong, as one sentence ("cannot connect to the device:
  // ..."); empty otherwise.
  std::string error;
  bool script_error = false;  // an error message ("[1,...") came, "Interrupted!" included
  bool stopped = false;       // Stop came before the script ended
  uint64_t messages = 0;      // how many messages OnMessage was given
  JobProgress totals;         // what the head did, in all
  std::map<std::string, uint64_t> record_counts;  // records executed, by name ("CmdMark")
  uint64_t clipped_moves = 0;  // moves beyond the marking field, clipped at its edge
  std::vector<std::string> warnings;  // the head's, in order (an input that never came, ...)
  std::string stream_error;  // why the received stream stopped decoding; empty while it decodes
  // A write to the stream file failed ("cannot write FILE: reason"); the job is not affected.
  std::string stream_file_error;
};

// What a host hears of a job. Every call but OnPhase comes from a thread of the runner. None may
// call Wait; OnMove may not call the runner at all (it runs with the head's lock held).
class VANTREL_RUNNER_API JobObserver {
 public:
  virtual ~JobObserver();

  // Every message of the job, in order, exactly as the engine gives it ("[2,-1]text" reports,
  // "[1,line]text" script errors), on the message thread.
  virtual void OnMessage(const std::string& text);
  // The phase changed, on the thread that changed it (the caller of Start, Stop, Pause or
  // Resume, or one of the runner's; two changes from two threads may overlap, phase() tells
  // the latest; a control call made from OnPhase calls it again inside). kStarting comes first,
  // on Start's caller, before the device is connected: a Stop from there (a host acting on a
  // stop that came while it prepared the job) means that the job does not run at all.
  virtual void OnPhase(JobPhase phase);
  // Every request.progress_interval while the job runs and the device drains, on the runner's
  // supervising thread.
  virtual void OnProgress(const JobProgress& progress);
  // Every move of the head when request.moves is set, on the driver's consumer thread, as the
  // head executes it: keep it short (spool it, draw it later).
  virtual void OnMove(const Move& move);
  // The end, once the device has drained, as the last call of the job, on the supervising
  // thread. Not called when Start fails.
  virtual void OnEnd(const JobEnd& end);
};

class VANTREL_RUNNER_API JobRunner {
 public:
  JobRunner();
  // Stops a running job and waits for its end.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Connects the device and starts the job; returns once the job's threads run. The observer
  // (may be null) must outlive the job. False when the job cannot start: then nothing ran,
  // OnEnd is not called, and Wait returns the failure (kSetupFailure or kDeviceFailure with its
  // error). While this runner's previous job has not ended, Start returns false and changes
  // nothing.
  bool Start(JobRequest request, JobObserver* observer);

  // From any thread, at any time; no effect when no job runs. Stop ends the script with
  // "Interrupted!" (nothing more is sent to the device) and ends the head's waits for inputs;
  // Pause holds the script at its next line ("Job paused."), Resume lets it go on ("Job
  // resumed."). A pause after a stop is ignored.
  void Stop();
  void Pause();
  void Resume();

  // Blocks until the job has ended (OnEnd returned) and returns its end; at once after a failed
  // Start (and before any Start: kSetupFailure). Not from an observer's call.
  JobEnd Wait();

  JobPhase phase() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Checks the settings that the simulated driver and its head read, which they would replace by
// their defaults without a word when out of range (VANTREL_KRX_POOL_SIZE, ..._SEGMENT_SIZE,
// VANTREL_INPUT_WAIT_TIMEOUT_MS); false with *error set. Start checks them too.
VANTREL_RUNNER_API bool CheckDriverSettings(std::string* error);

}  // namespace vantrel::runner

#endif  // VANTREL_RUNNER_JOB_RUNNER_H_
