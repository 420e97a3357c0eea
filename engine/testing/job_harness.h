// Runs real job packages through ExecuteScriptJob, as the host does, and collects what the job
// told the host. Tests build a package from script texts (or any package bytes), run it on the
// calling thread and look at the messages in the order they were queued.
//
// The engine keeps process-wide state (the job context, the report queue), so a test that uses
// the harness must not run jobs on two threads at once.
#ifndef VANTREL_ENGINE_TESTING_JOB_HARNESS_H_
#define VANTREL_ENGINE_TESTING_JOB_HARNESS_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/machine_settings.h"
#include "engine/runtime/package_builder.h"

namespace vantrel {

class JobHarness {
 public:
  // Starts with messages left by earlier jobs taken from the queue and dropped.
  JobHarness();

  // The record passed with every job; tests may change it before Run.
  MachineSettings& Settings() { return settings_; }

  // A package holding the prologue (when not empty) and the job script.
  static Bytes ScriptPackage(std::string_view prologue, std::string_view job_script);

  // Runs package on this thread and returns when ExecuteScriptJob has returned.
  void Run(const Bytes& package);

  // Run(ScriptPackage(prologue, job_script)) and the messages it queued.
  std::vector<std::string> RunScripts(std::string_view prologue, std::string_view job_script);

  // Takes every queued message, oldest first.
  static std::vector<std::string> TakeMessages();

 private:
  MachineSettings settings_;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_TESTING_JOB_HARNESS_H_
