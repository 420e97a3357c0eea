#include "runner/job_runner.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "driver/driver_fault.h"
#include "driver/simulated_driver.h"
#include "driver/virtual_scan_head.h"
#include "engine/vantrel.h"
#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "platform/settings.h"
#include "runner/device_link.h"
#include "runner/stream_file.h"

namespace vantrel::runner {

namespace {

using Clock = std::chrono::steady_clock;
using krxsim::HeadReport;
using krxsim::SimulatedDriver;
using krxsim::VirtualScanHead;

// Messages longer than this are cut (the engine's messages are a line or a few).
constexpr int kMessageCapacity = 1 << 20;
// The engine has no wait for messages; between looks the message thread sleeps this long, or
// less when the script ends.
constexpr auto kMessageLook = std::chrono::milliseconds(2);
// An event wait with no event ends after this long by itself; the drain ends it at once.
constexpr auto kEventWait = std::chrono::milliseconds(1000);
// After a stop, how often it is asked again until the script ends: a stop that comes before the
// engine has begun the job is forgotten when it begins.
constexpr auto kStopRepeat = std::chrono::milliseconds(1);
// How long a stopped job may take to end by itself before the host aborts the transfer it may
// be in: a device that takes nothing holds SendData until the link's abort flag is set.
constexpr auto kAbortGrace = std::chrono::milliseconds(2);
// The script error of a transfer that the device link failed (the engine's text).
constexpr std::string_view kDeviceFaultError = "[1,0]Transfer to the device failed";

// The engine and the simulated driver exist once in the process: one job at a time.
std::atomic<bool> process_busy{false};

JobObserver quiet_observer;

JobProgress ProgressOf(const HeadReport& r, Clock::duration elapsed, const MachineSettings& m) {
  JobProgress p;
  p.elapsed = elapsed;
  p.bytes = r.bytes;
  p.records = r.records;
  p.marked_bits = r.marked_bits;
  p.marked_mm = BitsToMillimetres(r.marked_bits, m);
  p.jump_bits = r.jump_bits;
  p.jump_mm = BitsToMillimetres(r.jump_bits, m);
  p.dots = r.dots;
  p.raster_pixels = r.raster_pixels;
  p.estimated_us = r.time_us;
  return p;
}

Move MoveOf(const krxsim::HeadMove& m) {
  Move move;
  move.kind = static_cast<Move::Kind>(m.kind);
  move.x0 = m.x0;
  move.y0 = m.y0;
  move.x1 = m.x1;
  move.y1 = m.y1;
  move.wobble_amplitude = m.wobble.amplitude;
  move.wobble_phase_step = m.wobble.phase_step;
  move.wobble_advance_bits = m.wobble.advance_bits;
  move.level = m.level;
  return move;
}

static_assert(int(Move::Kind::kJump) == int(krxsim::MoveKind::kJump) &&
              int(Move::Kind::kMark) == int(krxsim::MoveKind::kMark) &&
              int(Move::Kind::kDot) == int(krxsim::MoveKind::kDot) &&
              int(Move::Kind::kRaster) == int(krxsim::MoveKind::kRaster));

krxsim::Conveyor ConveyorOf(const ConveyorSettings& c) {
  return c.readings.empty() ? krxsim::Conveyor::Steady(c.counts_per_ms)
                            : krxsim::Conveyor::Recorded(c.readings);
}

bool NeedsSimulatedDriver(const JobRequest& r) {
  return !r.inputs.empty() || r.conveyor || r.input_wait_timeout || !r.stream_file.empty() ||
         r.moves;
}

}  // namespace

JobObserver::~JobObserver() = default;
void JobObserver::OnMessage(const std::string&) {}
void JobObserver::OnPhase(JobPhase) {}
void JobObserver::OnProgress(const JobProgress&) {}
void JobObserver::OnMove(const Move&) {}
void JobObserver::OnEnd(const JobEnd&) {}

bool CheckDriverSettings(std::string* error) {
  struct Setting {
    const char* name;
    int64_t low, high;
  } settings[] = {
      {"KRX_POOL_SIZE", 1, int64_t(1) << 30},
      {"KRX_SEGMENT_SIZE", 1, GetIntegerSetting("KRX_POOL_SIZE", 4 << 20)},  // driver's default
      {"INPUT_WAIT_TIMEOUT_MS", 0, int64_t(24) * 3600 * 1000},
  };
  if (std::string fault = GetSetting("KRX_FAULT", ""); !fault.empty()) {
    std::string why;
    if (!krxsim::ParseFault(fault, &why)) {
      *error = "bad value for VANTREL_KRX_FAULT '" + fault + "': " + why;
      return false;
    }
  }
  for (const Setting& s : settings) {
    std::string text = GetSetting(s.name, "");
    int64_t value;
    if (!text.empty() && !ParseWholeNumber(text, s.low, s.high, &value)) {
      *error = "bad value for VANTREL_" + std::string(s.name) + " '" + text +
               "': expected a whole number from " + std::to_string(s.low) + " to " +
               std::to_string(s.high);
      return false;
    }
  }
  return true;
}

// One job: its setup, its threads and its end. Start starts the job thread and the supervising
// thread, which starts the others and joins them all.
//   job thread        ExecuteScriptJob
//   message thread    the report queue, drained into OnMessage
//   event thread      the driver's events, into SetFpgaEvent
//   input thread      the inputs timed after the start
//   supervising thread  progress, the repeated stop, the drain, the end
class Run {
 public:
  Run(JobRequest request, JobObserver* observer)
      : request_(std::move(request)), observer_(observer ? observer : &quiet_observer) {}

  ~Run() {
    Stop();
    Wait();
  }

  // Sets the job up and starts its threads; false with end() the failure.
  bool Start() {
    if (process_busy.exchange(true)) {
      phase_.store(JobPhase::kEnded);  // nothing began: no phase to tell
      return Fail(JobOutcome::kSetupFailure, "another job is running in this process", false);
    }
    SetPhase(JobPhase::kStarting);
    std::string error;
    if (!Prepare(&error)) {
      SetPhase(JobPhase::kEnded);
      return false;
    }
    start_ = Clock::now();
    Change(JobPhase::kStarting, JobPhase::kRunning);  // unless a stop or pause came meanwhile
    // The job first, from here: it builds its script state while the other threads start.
    job_ = std::thread([this] {
      // A stop before the job began: the job does not run at all.
      if (!stop_requested_.load()) {
        ExecuteScriptJob(request_.package.data(), int32_t(request_.package.size()),
                         &request_.machine);
      }
      stopped_in_script_ = stop_requested_.load();
      Set(&script_over_);
    });
    supervisor_ = std::thread(&Run::Supervise, this);
    return true;
  }

  void Stop() {
    JobPhase now = phase_.load();
    if (now == JobPhase::kIdle || now == JobPhase::kEnded) return;
    if (!stop_requested_.exchange(true)) stop_at_.store(Clock::now());
    StopScriptJob();
    // The supervising thread repeats the stop and aborts a transfer that does not end.
    {
      std::lock_guard<std::mutex> hold(lock_);
    }
    changed_.notify_all();
    if (VirtualScanHead* head = live_head_.load()) head->CancelWaits();
    for (JobPhase from : {JobPhase::kStarting, JobPhase::kRunning, JobPhase::kPaused}) {
      if (Change(from, JobPhase::kStopping)) break;
    }
  }

  void Pause() {
    JobPhase now = phase_.load();
    if (now == JobPhase::kIdle || now == JobPhase::kEnded) return;
    PauseScriptJob();
    Change(JobPhase::kRunning, JobPhase::kPaused);
  }

  void Resume() {
    JobPhase now = phase_.load();
    if (now == JobPhase::kIdle || now == JobPhase::kEnded) return;
    ResumeScriptJob();
    Change(JobPhase::kPaused, JobPhase::kRunning);
  }

  JobEnd Wait() {
    std::lock_guard<std::mutex> hold(wait_lock_);
    if (supervisor_.joinable()) supervisor_.join();
    return end_;
  }

  JobPhase phase() const { return phase_.load(); }

 private:
  bool Fail(JobOutcome outcome, std::string error, bool release = true) {
    end_.outcome = outcome;
    end_.error = std::move(error);
    if (release) process_busy.store(false);
    return false;
  }

  // Everything before the job thread starts: the request checked, the head and the stream file
  // behind the driver, the device connected, the inputs at 0 set.
  bool Prepare(std::string* error) {
    if (!CheckDriverSettings(error)) return Fail(JobOutcome::kSetupFailure, *error);
    if (request_.package.size() > size_t(INT32_MAX)) {
      return Fail(JobOutcome::kSetupFailure, "the job package is too large");
    }
    const std::string device = RealDevice();
    real_device_ = !device.empty();
    if (real_device_ && NeedsSimulatedDriver(request_)) {
      return Fail(JobOutcome::kSetupFailure,
                  "the stream file, the moves, the inputs and the conveyor need the simulated "
                  "driver, but VANTREL_KRX1_DEVICE names " + device);
    }
    for (const InputChange& change : request_.inputs) {
      if (!krxsim::IsInputPin(change.pin)) {
        return Fail(JobOutcome::kSetupFailure,
                    "input " + std::to_string(change.pin) + " is not an input pin");
      }
    }

    krxsim::HeadSettings settings = krxsim::HeadSettingsFromEnvironment();
    if (request_.input_wait_timeout) settings.input_wait_timeout = *request_.input_wait_timeout;
    // The moves go to the observer as they are made, never into memory.
    settings.keep_moves = false;
    if (request_.conveyor) settings.conveyor = ConveyorOf(*request_.conveyor);
    if (request_.moves) {
      // The driver keeps the head after the job: the moves stop reaching the observer at the end.
      settings.on_move = [sink = move_sink_](const krxsim::HeadMove& m) {
        if (JobObserver* observer = sink->load()) observer->OnMove(MoveOf(m));
      };
    }
    SimulatedDriver& driver = SimulatedDriver::Instance();
    driver.Reset();
    driver.SetLogRequests(false);  // a long job would keep every request otherwise
    head_ = std::make_shared<VirtualScanHead>(krxsim::DriverPeripherals(), settings);
    driver.InstallConsumer(head_);
    live_head_.store(head_.get());
    if (!ConnectDevice(error)) return Fail(JobOutcome::kDeviceFailure, *error);
    if (!request_.stream_file.empty()) {
      stream_ = StreamFileWriter::Open(request_.stream_file, head_, error);
      if (!stream_) return Fail(JobOutcome::kSetupFailure, *error);
      // A stream that can no longer be written ends the job at once (the full disk is said at
      // the end), rather than marking on with nothing kept.
      stream_->set_on_failure([this] { Stop(); });
      driver.InstallConsumer(stream_);
    }

    for (const InputChange& change : request_.inputs) {
      if (change.at.count() == 0) {
        head_->SetInput(change.pin, change.level);
      } else {
        later_inputs_.push_back(change);
      }
    }
    std::stable_sort(later_inputs_.begin(), later_inputs_.end(),
                     [](const InputChange& a, const InputChange& b) { return a.at < b.at; });
    return true;
  }

  // Moves the phase from `from` to `to` and tells the observer; false when it was not `from`.
  bool Change(JobPhase from, JobPhase to) {
    if (!phase_.compare_exchange_strong(from, to)) return false;
    observer_->OnPhase(to);
    return true;
  }
  void SetPhase(JobPhase to) {
    phase_.store(to);
    observer_->OnPhase(to);
  }

  void Supervise() {
    std::thread messages(&Run::DrainMessages, this);
    std::thread events(&Run::ForwardEvents, this);
    // Inputs set later need a thread that waits for their moments; most jobs have none.
    std::thread inputs;
    if (!later_inputs_.empty()) inputs = std::thread(&Run::ApplyInputs, this);

    const auto interval = request_.progress_interval;
    const bool progress = interval.count() > 0;
    Clock::time_point next_progress = start_ + interval;
    for (;;) {
      Clock::time_point deadline = progress ? next_progress : Clock::time_point::max();
      bool stopping = stop_requested_.load();
      if (stopping) deadline = std::min(deadline, Clock::now() + kStopRepeat);
      // Before a stop, the stop ends the wait too.
      if (WaitUntil(&script_over_, deadline, stopping ? nullptr : &stop_requested_)) break;
      if (stop_requested_.load()) {
        StopScriptJob();
        if (!aborted_ && Clock::now() - stop_at_.load() >= kAbortGrace) {
          SetAbortFlag(1);
          aborted_ = true;
        }
      }
      if (progress && Clock::now() >= next_progress) {
        Progress();
        next_progress = Clock::now() + interval;
      }
    }
    job_.join();
    for (JobPhase from : {JobPhase::kRunning, JobPhase::kPaused, JobPhase::kStopping}) {
      if (Change(from, JobPhase::kDraining)) break;
    }
    // The host's part of a stop, and of a transfer that failed: the abort flag cleared and the
    // device reset, which drops what it holds and ends its fault, so the next job finds it
    // clean. A stop while the device drains resets it too: it may never drain by itself.
    if (aborted_) SetAbortFlag(0);
    bool reset = false;
    if (aborted_ || device_failed_.load()) {
      while (ForwardOneEvent()) {
      }
      reset = ResetDevice();
    }
    // The head works through what the device still holds; input waits end by their timeout.
    SimulatedDriver& driver = SimulatedDriver::Instance();
    auto drain_step = progress ? interval : std::chrono::milliseconds(100);
    while (!driver.WaitUntilDrained(stop_requested_.load() ? kStopRepeat : drain_step)) {
      if (!reset && stop_requested_.load()) {
        while (ForwardOneEvent()) {
        }
        reset = ResetDevice();
      }
      if (progress) Progress();
    }
    head_->Finish();
    Set(&drained_);
    driver.CancelEventWait();
    messages.join();
    events.join();
    if (inputs.joinable()) inputs.join();
    while (ForwardOneEvent(/*engine_events=*/false)) {
    }
    End();
  }

  void End() {
    move_sink_->store(nullptr);
    HeadReport r = head_->Report();
    end_.script_error = script_error_.load();
    end_.stopped = stopped_in_script_;
    end_.messages = messages_;
    end_.totals = ProgressOf(r, Clock::now() - start_, request_.machine);
    end_.record_counts = r.record_counts;
    // What the field changed: the engine's clipped and left-out moves, and those the head held
    // at the edge because a hardware transform took them beyond it.
    end_.clipped_moves = ClippedMoveCount() + r.held_moves;
    end_.warnings = r.warnings;
    {
      std::lock_guard<std::mutex> hold(lock_);
      end_.warnings.insert(end_.warnings.end(), device_warnings_.begin(), device_warnings_.end());
    }
    end_.stream_error = r.error;
    if (stream_ != nullptr) stream_->Close(&end_.stream_file_error);
    if (!r.error.empty()) {
      end_.outcome = JobOutcome::kDeviceFailure;
      end_.error = "the device received a stream that does not decode: " + r.error;
    } else if (end_.stopped) {
      end_.outcome = JobOutcome::kStopped;
    } else if (end_.script_error) {
      end_.outcome = JobOutcome::kScriptError;
    }
    // Nothing of the device is used past this point: the next job may begin.
    process_busy.store(false);
    observer_->OnEnd(end_);
    SetPhase(JobPhase::kEnded);
  }

  void Progress() {
    observer_->OnProgress(ProgressOf(head_->Report(), Clock::now() - start_, request_.machine));
  }

  // Every message as it arrives until the script is over and the queue is empty. The last
  // message comes with a result of 0, so the loop asks whether one waits before it takes one.
  void DrainMessages() {
    std::unique_ptr<char[]> text(new char[kMessageCapacity]);
    for (;;) {
      bool over = script_over_.load();
      while (DequeueMessage(nullptr, 0) != 0) {
        DequeueMessage(text.get(), kMessageCapacity);
        if (std::string_view(text.get()).starts_with("[1,")) script_error_.store(true);
        if (std::string_view(text.get()).starts_with(kDeviceFaultError)) device_failed_.store(true);
        ++messages_;
        observer_->OnMessage(text.get());
      }
      if (over) return;
      WaitUntil(&script_over_, Clock::now() + kMessageLook);
    }
  }

  // Resets the device through the link; true when it was, else a warning.
  bool ResetDevice() {
    if (Reset() == 0) return true;
    KestrumChar text[89] = {};
    GetThreadMessageLog(text);
    std::string reason;
    for (const KestrumChar* c = text; *c != 0; ++c) reason.push_back(*c < 0x80 ? char(*c) : '?');
    AddDeviceWarning("cannot reset the device after the job: " + reason);
    return false;
  }

  void AddDeviceWarning(std::string text) {
    std::lock_guard<std::mutex> hold(lock_);
    device_warnings_.push_back(std::move(text));
  }

  // Hands the driver's events to the engine (event 16 ends laser.waitforend) and its interlocks
  // to the job's handler (OnFpgaException) until the device has drained; a hardware error it
  // reports becomes a warning. The simulated driver wakes the thread for each event; a real
  // device is asked every millisecond.
  void ForwardEvents() {
    SimulatedDriver& driver = SimulatedDriver::Instance();
    while (!drained_.load()) {
      if (ForwardOneEvent()) continue;
      if (!real_device_) {
        driver.WaitForEvent(kEventWait);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  // Hands one waiting event of the device to the engine, or keeps what it reports; false when
  // none was waiting. The supervising thread also calls it before a reset, which drops what the
  // device still holds, and after the event thread's last look (then for the device's reports
  // alone: an engine event after the job's end would reach the next job), so that a hardware
  // error reported just before the end is not lost.
  bool ForwardOneEvent(bool engine_events = true) {
    uint32_t first, second, third, fourth, fifth, sixth, values[krx::kExceptionValueCount];
    if (engine_events && NextEvent(&first, &second, &third) == 1) {
      SetFpgaEvent(first);
      return true;
    }
    if (NextExceptionEvent(&first, &second, &third, &fourth, &fifth, &sixth, values) != 1) {
      return false;
    }
    if (first == krx::kExceptionInterlock) OnFpgaException(second);
    if (first == krx::kExceptionHardwareError) {
      AddDeviceWarning("the device reported a hardware error (code " + std::to_string(second) +
                       ")");
    }
    return true;
  }

  void ApplyInputs() {
    for (const InputChange& change : later_inputs_) {
      if (WaitUntil(&drained_, start_ + change.at)) return;
      head_->SetInput(change.pin, change.level);
    }
  }

  void Set(std::atomic<bool>* flag) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      flag->store(true);
    }
    changed_.notify_all();
  }
  // Waits until `deadline` or the flag; true when it is set.
  // With `also`, its being set ends the wait as well.
  bool WaitUntil(const std::atomic<bool>* flag, Clock::time_point deadline,
                 const std::atomic<bool>* also = nullptr) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_until(hold, deadline,
                        [flag, also] { return flag->load() || (also && also->load()); });
    return flag->load();
  }

  JobRequest request_;
  JobObserver* const observer_;
  const std::shared_ptr<std::atomic<JobObserver*>> move_sink_ =
      std::make_shared<std::atomic<JobObserver*>>(observer_);
  bool real_device_ = false;
  std::shared_ptr<VirtualScanHead> head_;
  std::atomic<VirtualScanHead*> live_head_{nullptr};  // head_, for Stop from any thread
  std::shared_ptr<StreamFileWriter> stream_;
  std::vector<InputChange> later_inputs_;
  Clock::time_point start_;

  std::atomic<JobPhase> phase_{JobPhase::kIdle};
  std::atomic<bool> stop_requested_{false};
  std::atomic<Clock::time_point> stop_at_{};
  bool aborted_ = false;  // the supervising thread set the link's abort flag
  std::atomic<bool> device_failed_{false};  // a transfer failed: the job's script error says so
  std::vector<std::string> device_warnings_;  // under lock_
  std::atomic<bool> script_error_{false};
  std::atomic<uint64_t> messages_{0};
  bool stopped_in_script_ = false;  // written by the job thread before script_over_
  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<bool> script_over_{false}, drained_{false};

  std::mutex wait_lock_;
  std::thread job_;  // joined by the supervising thread
  std::thread supervisor_;
  JobEnd end_;
};

// The runner's current job; control calls may come while Start replaces it.
class JobRunner::Impl {
 public:
  std::mutex lock;
  std::shared_ptr<Run> run;

  std::shared_ptr<Run> Current() {
    std::lock_guard<std::mutex> hold(lock);
    return run;
  }
};

JobRunner::JobRunner() : impl_(std::make_unique<Impl>()) {}

JobRunner::~JobRunner() = default;  // the Run stops and waits for its job

bool JobRunner::Start(JobRequest request, JobObserver* observer) {
  auto run = std::make_shared<Run>(std::move(request), observer);
  {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->run && impl_->run->phase() != JobPhase::kEnded) return false;
    impl_->run = run;
  }
  return run->Start();
}

void JobRunner::Stop() {
  if (auto run = impl_->Current()) run->Stop();
}
void JobRunner::Pause() {
  if (auto run = impl_->Current()) run->Pause();
}
void JobRunner::Resume() {
  if (auto run = impl_->Current()) run->Resume();
}

JobEnd JobRunner::Wait() {
  auto run = impl_->Current();
  if (run) return run->Wait();
  JobEnd none;
  none.outcome = JobOutcome::kSetupFailure;
  none.error = "no job was started";
  return none;
}

JobPhase JobRunner::phase() const {
  auto run = impl_->Current();
  return run ? run->phase() : JobPhase::kIdle;
}

}  // namespace vantrel::runner
