// Runs real job packages through ExecuteScriptJob, as the host does, and collects what the job
// told the host. Tests build a package from script texts (or any package bytes), run it on the
// calling thread and look at the messages in the order they were queued, and at the command
// records that reached the device: the engine sends through the real device link into the
// simulated driver, whose recorder keeps every byte the consumer took.
//
// The engine keeps process-wide state (the job context, the report queue), so a test that uses
// the harness must not run jobs on two threads at once.
#ifndef VANTREL_ENGINE_TESTING_JOB_HARNESS_H_
#define VANTREL_ENGINE_TESTING_JOB_HARNESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "driver/simulated_driver.h"
#include "formats/machine_settings.h"
#include "formats/command_decoder.h"
#include "formats/package_builder.h"

namespace vantrel {

// What one job left behind.
struct JobOutcome {
  std::vector<std::string> messages;    // queued messages, oldest first
  std::vector<CommandRecord> records;   // every record the device received, in order
  std::string decode_error;             // empty when the received bytes decoded completely
};

class JobHarness {
 public:
  // Starts with messages left by earlier jobs taken from the queue and dropped, the driver back
  // at its load state and the device link connected to it.
  JobHarness();

  // The record passed with every job; tests may change it before Run.
  MachineSettings& Settings() { return settings_; }

  // A package holding the prologue (when not empty) and the job script.
  static Bytes ScriptPackage(std::string_view prologue, std::string_view job_script);

  // A job script that runs call on its line 2, inside a function ScanImage that a function
  // ScanAll calls, which line 8 calls: the layout in which script errors raised through
  // RaiseScriptError name line 8 and all others line 2.
  static std::string CalledFromScanAll(std::string_view call);

  // Runs package on this thread and returns when ExecuteScriptJob has returned.
  void Run(const Bytes& package);

  // Run(ScriptPackage(prologue, job_script)) and the messages it queued.
  std::vector<std::string> RunScripts(std::string_view prologue, std::string_view job_script);

  // Runs the package with a fresh recorder in the simulated driver and waits until the driver has
  // passed on every segment.
  JobOutcome RunJob(const Bytes& package);
  JobOutcome RunJob(std::string_view prologue, std::string_view job_script);

  // The records that reached the device since the last RunJob began, and any decode error.
  static DecodedCommands ReceivedRecords();

  // Takes every queued message, oldest first.
  static std::vector<std::string> TakeMessages();

  // The simulated driver behind the device link.
  static krxsim::SimulatedDriver& Driver();

 private:
  MachineSettings settings_;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_TESTING_JOB_HARNESS_H_
