// What the service needs from whatever runs a job on the device: run one package to its end
// while reporting what happens, and take stop, pause and resume from other threads. The queue
// runs one job at a time through it.
#ifndef VANTREL_SERVICE_JOB_EXECUTOR_H_
#define VANTREL_SERVICE_JOB_EXECUTOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"

namespace vantrel::service {

struct JobProgress {
  uint64_t records = 0;     // executed by the device
  double marked_mm = 0;     // marked so far
  double jumped_mm = 0;
  double estimated_s = 0;   // the device's estimate of its time so far
  double elapsed_s = 0;     // since the job started
};

struct JobOutcome {
  enum class End { kCompleted, kScriptError, kStopped, kRefused };
  End end = End::kCompleted;
  std::string error;  // kRefused: why the job did not start
  JobProgress last;   // where the job ended
  uint64_t dots = 0, clipped = 0;
  std::vector<std::string> warnings;
};

// Called on the executor's threads while Run runs.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  virtual void OnMessage(const std::string& text) = 0;  // "[2,-1]..." or "[1,line]..."
  virtual void OnPaused(bool paused) = 0;
  virtual void OnProgress(const JobProgress& progress) = 0;
  // Every move the head makes, in bits; called often and fast (keep it cheap).
  virtual void OnMove(const krxsim::HeadMove& move) = 0;
};

class JobExecutor {
 public:
  virtual ~JobExecutor() = default;
  // Runs the package on the device until it ends (and the device has drained). One at a time.
  virtual JobOutcome Run(const std::vector<uint8_t>& package, JobObserver* observer) = 0;
  // The queue has taken a job and will Run it: from now on a stop, pause or resume is the next
  // job's, and one that comes before Run has the job on the device acts as soon as it has (a
  // stop must never be lost). Forgets what was asked for an earlier job.
  virtual void PrepareForJob() = 0;
  // From any thread between PrepareForJob and the end of Run; no effect otherwise.
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_JOB_EXECUTOR_H_
