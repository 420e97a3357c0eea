// The service's queue: one thread that takes the oldest queued job, when the queue is released,
// and runs it through the executor, one job at a time; every change of state goes to the store
// (on disk before it is announced) and to the event stream, with the job's messages, progress
// and thinned marks. After a job, its preview (SVG) and its verify result are written beside
// the database.
#ifndef VANTREL_SERVICE_JOB_QUEUE_H_
#define VANTREL_SERVICE_JOB_QUEUE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "service/event_hub.h"
#include "service/job_executor.h"
#include "service/job_store.h"
#include "service/mark_thinner.h"

namespace vantrel::service {

struct QueueCounters {
  std::atomic<uint64_t> finished[7]{};  // by JobState
  std::atomic<uint64_t> messages{0};
  std::atomic<double> run_seconds{0};   // the wall time of every job run
};

class JobQueue {
 public:
  // `artifacts` is the folder for previews and verify results; `held` the queue's first state.
  JobQueue(JobStore* store, EventHub* events, JobExecutor* executor, std::string artifacts,
           bool held);
  ~JobQueue();

  void Start();
  // Ends the thread; a job that runs is stopped and recorded as interrupted.
  void Shutdown();

  // A job was added.
  void Wake();
  void SetHeld(bool held);
  bool held() const { return held_.load(); }

  enum class Control { kDone, kNoSuchJob, kWrongState };
  // Stop, pause or resume the running job `id`; cancel a queued one.
  Control Stop(int64_t id);
  Control Pause(int64_t id);
  Control Resume(int64_t id);
  Control Cancel(int64_t id);

  // The running job, if any, with its thinned marks so far and its progress.
  std::optional<int64_t> running();
  std::vector<int32_t> RunningMarks(int64_t id);

  std::string PreviewPath(int64_t id) const;
  std::string VerifyPath(int64_t id) const;

  QueueCounters counters;

 private:
  class Run;
  void Loop();
  void RunJob(int64_t id);
  void Announce(int64_t id, JobState state, const std::string& note = "");
  // Pause and resume of the running job: its state from `from` to `to`, then `act`.
  Control Switch(int64_t id, JobState from, JobState to, const std::function<void()>& act);

  JobStore* const store_;
  EventHub* const events_;
  JobExecutor* const executor_;
  const std::string artifacts_;
  std::atomic<bool> held_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool shutdown_ = false;
  std::shared_ptr<Run> current_;  // the running job's state, under lock_
  std::thread thread_;
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_JOB_QUEUE_H_
