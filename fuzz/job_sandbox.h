// Runs fuzzed jobs as the host does, inside a sandbox: a temporary folder that holds the
// controller root (three folders down) and the working folder and nothing else. A watchdog
// stops a job that runs past its time, as an operator would, and answers the job's waits for
// the end of marking as the hardware does. After each job the oracles of every job target are
// checked: the bytes that reached the device decode to their end, and no file appeared outside
// the root.
#ifndef VANTREL_FUZZ_JOB_SANDBOX_H_
#define VANTREL_FUZZ_JOB_SANDBOX_H_

#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"

namespace vantrel::fuzz {

// What a job told the host, and how many records reached the device.
struct SandboxOutcome {
  std::vector<std::string> messages;
  uint64_t records = 0;
};

class JobSandbox {
 public:
  // The sandbox of this process, made on first use: its folders, the settings of the engine
  // that point into it, the working folder, the harness and the watchdog.
  static JobSandbox& Get();

  // The host folder of the controller root, and the folder that holds it.
  const std::string& Root() const { return root_; }
  const std::string& Folder() const { return folder_; }

  // Runs the package (stopped after `budget_ms`), checks the oracles and empties the root.
  SandboxOutcome Run(const Bytes& package, uint32_t budget_ms = 1000);

 private:
  JobSandbox();
  void CheckNothingOutsideRoot() const;

  std::string folder_, root_, work_;
  std::vector<std::string> allowed_;  // the folders on the way to the root, and the working one
  JobHarness* harness_ = nullptr;
};

// Removes everything inside `folder`, keeping the folder.
void EmptyFolder(const std::string& folder);

}  // namespace vantrel::fuzz

#endif  // VANTREL_FUZZ_JOB_SANDBOX_H_
