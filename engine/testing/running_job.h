// A job running on a thread of its own while the test plays the host: it waits for what the job
// shows (a message, a state) before it acts, never for a guessed time.
#ifndef VANTREL_ENGINE_TESTING_RUNNING_JOB_H_
#define VANTREL_ENGINE_TESTING_RUNNING_JOB_H_

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/job_harness.h"
#include "platform/ticks.h"

namespace vantrel {

// A safety limit so that a broken engine fails the test instead of hanging it.
inline constexpr uint32_t kGiveUpMs = 20000;

// Waits until condition holds; false after the safety limit.
inline bool WaitUntil(const std::function<bool()>& condition) {
  uint32_t start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > kGiveUpMs) return false;
    YieldProcessor();
  }
  return true;
}

class RunningJob {
 public:
  RunningJob(JobHarness* harness, std::string script)
      : package_(JobHarness::ScriptPackage("", script)),
        thread_([this, harness] { harness->Run(package_); }) {}
  ~RunningJob() { Join(); }
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // Takes messages until `text` has arrived; false after the safety limit.
  bool WaitForMessage(const std::string& text) {
    return WaitUntil([&] {
      Take();
      return std::find(received_.begin(), received_.end(), text) != received_.end();
    });
  }

  // Every message of the job, once it is over.
  std::vector<std::string> Finish() {
    Join();
    Take();
    return received_;
  }

 private:
  void Take() {
    for (std::string& m : JobHarness::TakeMessages()) received_.push_back(std::move(m));
  }

  Bytes package_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_TESTING_RUNNING_JOB_H_
