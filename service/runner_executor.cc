#include "service/runner_executor.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "runner/job_runner.h"

namespace vantrel::service {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(250);

JobProgress ProgressOf(const runner::JobProgress& p) {
  JobProgress out;
  out.records = p.records;
  out.marked_mm = p.marked_mm;
  out.jumped_mm = p.jump_mm;
  out.estimated_s = p.estimated_us / 1e6;
  out.elapsed_s = std::chrono::duration<double>(p.elapsed).count();
  return out;
}

krxsim::HeadMove MoveOf(const runner::Move& m) {
  krxsim::HeadMove out{};
  out.kind = krxsim::MoveKind(int(m.kind));
  out.x0 = m.x0;
  out.y0 = m.y0;
  out.x1 = m.x1;
  out.y1 = m.y1;
  out.wobble = {m.wobble_amplitude, m.wobble_phase_step, m.wobble_advance_bits};
  out.level = m.level;
  return out;
}

// Hands what the runner says on to the queue's observer.
class Relay : public runner::JobObserver {
 public:
  explicit Relay(service::JobObserver* to) : to_(to) {}
  void OnMessage(const std::string& text) override { to_->OnMessage(text); }
  void OnPhase(runner::JobPhase phase) override {
    if (phase == runner::JobPhase::kPaused) {
      paused_ = true;
      to_->OnPaused(true);
    } else if (phase == runner::JobPhase::kRunning && paused_.exchange(false)) {
      to_->OnPaused(false);
    }
  }
  void OnProgress(const runner::JobProgress& p) override { to_->OnProgress(ProgressOf(p)); }
  void OnMove(const runner::Move& m) override { to_->OnMove(MoveOf(m)); }

 private:
  service::JobObserver* const to_;
  std::atomic<bool> paused_{false};
};

class RunnerExecutor : public JobExecutor {
 public:
  JobOutcome Run(const std::vector<uint8_t>& package, service::JobObserver* observer) override {
    runner::JobRequest request;
    request.package = package;
    request.moves = true;
    request.progress_interval = kProgressInterval;
    Relay relay(observer);
    runner_.Start(std::move(request), &relay);
    {
      // What was asked while the job was on its way to the device acts now.
      std::lock_guard<std::mutex> hold(lock_);
      started_ = true;
      if (asked_ == Asked::kStop) {
        runner_.Stop();
      } else if (asked_ == Asked::kPause) {
        runner_.Pause();
      }
    }
    runner::JobEnd end = runner_.Wait();
    {
      std::lock_guard<std::mutex> hold(lock_);
      started_ = false;
    }
    JobOutcome out;
    out.last = ProgressOf(end.totals);
    out.dots = end.totals.dots;
    out.clipped = end.clipped_moves;
    out.warnings = end.warnings;
    switch (end.outcome) {
      case runner::JobOutcome::kCompleted:
        out.end = JobOutcome::End::kCompleted;
        break;
      case runner::JobOutcome::kScriptError:
        out.end = JobOutcome::End::kScriptError;
        break;
      case runner::JobOutcome::kStopped:
        out.end = JobOutcome::End::kStopped;
        break;
      case runner::JobOutcome::kDeviceFailure:
      case runner::JobOutcome::kSetupFailure:
        out.end = JobOutcome::End::kRefused;
        out.error = end.error;
        break;
    }
    if (!end.stream_error.empty()) {
      out.warnings.push_back("the device received a stream that does not decode: " +
                             end.stream_error);
    }
    return out;
  }
  void PrepareForJob() override {
    std::lock_guard<std::mutex> hold(lock_);
    started_ = false;
    asked_ = Asked::kNothing;
  }
  void Stop() override { Ask(Asked::kStop, [this] { runner_.Stop(); }); }
  void Pause() override { Ask(Asked::kPause, [this] { runner_.Pause(); }); }
  void Resume() override { Ask(Asked::kNothing, [this] { runner_.Resume(); }); }

 private:
  enum class Asked { kNothing, kPause, kStop };

  // Before the runner has the job, a request is kept for it (a stop outranks a pause, a resume
  // takes back a pause); once it has, the request goes to the runner at once.
  template <typename Act>
  void Ask(Asked what, Act act) {
    std::lock_guard<std::mutex> hold(lock_);
    if (started_) {
      act();
    } else if (asked_ != Asked::kStop) {
      asked_ = what;
    }
  }

  runner::JobRunner runner_;
  std::mutex lock_;
  bool started_ = false;  // runner_ has this job
  Asked asked_ = Asked::kNothing;
};

}  // namespace

std::unique_ptr<JobExecutor> MakeRunnerExecutor() { return std::make_unique<RunnerExecutor>(); }

}  // namespace vantrel::service
