#include "host/job_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/simulated_driver.h"
#include "driver/virtual_scan_head.h"
#include "engine/vantrel.h"
#include "formats/krx_requests.h"
#include "host/command_line.h"
#include "host/exit_cleanup.h"
#include "render/preview.h"
#include "host/script_errors.h"
#include "host/stream_file.h"
#include "host/tool_files.h"
#include "link/kestrum.h"
#include "platform/settings.h"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;
using krxsim::HeadReport;
using krxsim::VirtualScanHead;

constexpr int kMessageCapacity = 1 << 20;

int SetupError(const std::string& text) {
  std::fprintf(stderr, "vantrel: %s\n", text.c_str());
  return 2;
}

std::string LinkMessage() {
  KestrumChar text[89] = {};
  GetMessageLog(text);
  std::string out;
  for (KestrumChar* c = text; *c != 0; ++c) out.push_back(*c < 0x80 ? char(*c) : '?');
  return out;
}

// Why Connect failed: the link's message, or for a character device the system's reason.
std::string ConnectFailure() {
  std::string reason = LinkMessage();
  if (std::string device = GetSetting("KRX1_DEVICE", ""); !device.empty()) {
    int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return device + ": " + std::strerror(errno);
    ::close(fd);
  }
  return reason.empty() ? "the device link gives no reason" : reason;
}

// The progress line on a terminal, shared by the thread that draws it and the one that prints
// messages: a message clears the line first, so that it does not run on from the line's end.
class ProgressLine {
 public:
  void Show(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  std::mutex mutex_;
  bool shown_ = false;
};

// The moments of a run that the host's threads wait for: the end of the job, the device having
// worked through what it was sent, and the end of the whole run (the preview drawn).
class RunProgress {
 public:
  void EndJob() { Set(&job_over_); }
  void EndDrain() { Set(&drained_); }
  void EndRun() { Set(&run_over_); }
  bool JobOver() const { return job_over_.load(); }
  bool Drained() const { return drained_.load(); }
  bool RunOver() const { return run_over_.load(); }

  // Wait until `deadline` or the moment; true when it has come.
  bool WaitForJobEnd(Clock::time_point deadline) { return WaitUntil(&job_over_, deadline); }
  bool WaitForDrain(Clock::time_point deadline) { return WaitUntil(&drained_, deadline); }

 private:
  void Set(std::atomic<bool>* flag) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      flag->store(true);
    }
    changed_.notify_all();
  }
  bool WaitUntil(const std::atomic<bool>* flag, Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_until(hold, deadline, [flag] { return flag->load(); });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::atomic<bool> job_over_{false}, drained_{false}, run_over_{false};
};

// The engine has no wait for messages; between looks the thread sleeps this long, or less when
// the job ends.
constexpr auto kMessageLook = std::chrono::milliseconds(2);
// How often the progress line is drawn.
constexpr auto kProgressStep = std::chrono::milliseconds(100);
// An event wait with no event ends after this long by itself; the drain ends it at once.
constexpr auto kEventWait = std::chrono::milliseconds(1000);
// After a stop, how often it is asked again until the job ends: a stop that comes before the
// engine has begun the job is forgotten when it begins.
constexpr long kStopRepeatNs = 1000 * 1000;

// Prints every message as it arrives until the job is over and the queue is empty. When
// standard output fails, the job is stopped (nobody reads what it says) and the messages that
// still come are dropped.
void PrintMessages(RunProgress* run, std::atomic<bool>* script_error,
                   const std::vector<PackageScript>& scripts, ProgressLine* progress,
                   std::string* write_error) {
  std::unique_ptr<char[]> text(new char[kMessageCapacity]);
  for (;;) {
    bool over = run->JobOver();
    while (DequeueMessage(nullptr, 0) != 0) {
      DequeueMessage(text.get(), kMessageCapacity);
      bool error = std::strncmp(text.get(), "[1,", 3) == 0;
      if (error) script_error->store(true);
      if (!write_error->empty()) continue;
      progress->Clear();
      std::fputs(text.get(), stdout);
      std::fputc('\n', stdout);
      if (!FlushStandardOutput(write_error)) StopScriptJob();
      if (std::string place; error && !(place = PlaceScriptError(text.get(), scripts)).empty()) {
        std::fprintf(stderr, "vantrel: %s\n", place.c_str());
      }
    }
    if (over) return;
    run->WaitForJobEnd(Clock::now() + kMessageLook);
  }
}

// Hands the driver's events to the engine (event 16 ends laser.waitforend) and its interlocks
// to the job's handler until the device has drained. The simulated driver wakes the thread for
// each event; a real device is asked every millisecond.
void ForwardEvents(const RunProgress& run, bool simulated) {
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  while (!run.Drained()) {
    uint32_t first, second, third, fourth, fifth, sixth, values[krx::kExceptionValueCount];
    if (NextEvent(&first, &second, &third) == 1) {
      SetFpgaEvent(first);
    } else if (NextExceptionEvent(&first, &second, &third, &fourth, &fifth, &sixth, values) ==
               1) {
      if (first == krx::kExceptionInterlock) OnFpgaException(second);
    } else if (simulated) {
      driver.WaitForEvent(kEventWait);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// What one signal does: the first SIGINT, SIGTERM or SIGHUP stops the job (or, after it, the
// drawing), the second ends the process; SIGUSR1 pauses and SIGUSR2 resumes.
void ActOnSignal(int signal, std::atomic<bool>* stopped, VirtualScanHead* head) {
  if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
    if (stopped->exchange(true)) {
      std::fputs("\nvantrel: stopped\n", stderr);
      ExitNow(1);
    }
    StopScriptJob();
    head->CancelWaits();
  } else if (signal == SIGUSR1) {
    PauseScriptJob();
  } else if (signal == SIGUSR2) {
    ResumeScriptJob();
  }
}

// Acts on the signals that came while the job was being prepared, before it starts.
void ActOnPendingSignals(const sigset_t& set, std::atomic<bool>* stopped,
                         VirtualScanHead* head) {
  const timespec now{0, 0};
  for (int signal; (signal = sigtimedwait(&set, nullptr, &now)) > 0;) {
    ActOnSignal(signal, stopped, head);
  }
}

// Turns signals into job control until the run is over (its end wakes the thread with
// SIGUSR2). The signals are blocked in every thread, so they arrive here only.
void HandleSignals(const sigset_t& set, const RunProgress& run, std::atomic<bool>* stopped,
                   VirtualScanHead* head) {
  const timespec repeat{0, kStopRepeatNs};
  for (;;) {
    bool repeating = stopped->load() && !run.JobOver();
    int signal = repeating ? sigtimedwait(&set, nullptr, &repeat) : sigwaitinfo(&set, nullptr);
    if (run.RunOver()) return;
    if (signal > 0) {
      ActOnSignal(signal, stopped, head);
    } else if (repeating) {
      StopScriptJob();
    }
  }
}

void ApplyInputs(const std::vector<InputChange>& changes, Clock::time_point start,
                 RunProgress* run, VirtualScanHead* head) {
  for (const InputChange& change : changes) {
    if (run->WaitForDrain(start + change.at)) return;
    head->SetInput(change.pin, change.level);
  }
}

double Millimetres(double bits, const MachineSettings& m) {
  double per_mm = (double(m.BitsPerMmX) + double(m.BitsPerMmY)) / 2;
  return per_mm > 0 ? bits / per_mm : 0;
}

void ShowProgress(const HeadReport& r, Clock::duration elapsed, const MachineSettings& m,
                  ProgressLine* line) {
  char text[160];
  std::snprintf(text, sizeof text, "vantrel: %.1f s, %llu records, marked %.1f mm, est. %.2f s",
                std::chrono::duration<double>(elapsed).count(),
                static_cast<unsigned long long>(r.records), Millimetres(r.marked_bits, m),
                r.time_us / 1e6);
  line->Show(text);
}

}  // namespace

void PrintStats(const HeadReport& r, const MachineSettings& m, std::optional<uint64_t> clipped) {
  std::printf("marked length: %.3f mm (%.1f bits)\n", Millimetres(r.marked_bits, m),
              r.marked_bits);
  std::printf("jump length: %.3f mm (%.1f bits)\n", Millimetres(r.jump_bits, m), r.jump_bits);
  if (clipped) {
    std::printf("clipped at the field's edge: %llu moves\n",
                static_cast<unsigned long long>(*clipped));
  }
  std::printf("dots: %llu\n", static_cast<unsigned long long>(r.dots));
  std::printf("records: %llu\n", static_cast<unsigned long long>(r.records));
  for (const auto& [name, count] : r.record_counts) {
    std::printf("  %s: %llu\n", name.c_str(), static_cast<unsigned long long>(count));
  }
  std::printf("estimated time: %.6f s\n", r.time_us / 1e6);
  std::fflush(stdout);
}

namespace {

// Every file the run writes, checked before the job starts so that a bad name costs no run.
bool CheckRunOutputs(const RunOptions& o, std::string* error) {
  if (!o.stream_file.empty() && !CheckOutputFile(o.stream_file, error)) return false;
  if (!o.preview_file.empty() && !CheckOutputFile(o.preview_file, error, {".svg", ".png"})) {
    return false;
  }
  return true;
}

// The settings that the simulated driver and its head read, which they would replace by their
// defaults without a word when out of range.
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

// After the job: warnings, stats, the stream file, the preview and `after`, with Ctrl-C still
// watched. A first Ctrl-C after the job ended stops the drawing; one that stopped the job
// (stopped_job) leaves the drawing to a second, which ends the process.
int Finish(const RunOptions& o, const VirtualScanHead& head, StreamFileWriter* stream,
           MoveSpool* spool, std::atomic<bool>* stopped, bool stopped_job, bool script_error) {
  HeadReport report = head.Report();
  std::string error;
  uint64_t clipped = ClippedMoveCount();
  for (const std::string& warning : report.warnings) {
    std::fprintf(stderr, "vantrel: warning: %s\n", warning.c_str());
  }
  if (clipped != 0) {
    std::fprintf(stderr,
                 "vantrel: warning: %llu moves went beyond the marking field and were clipped "
                 "at its edge\n",
                 static_cast<unsigned long long>(clipped));
  }
  if (o.stats) PrintStats(report, o.job.machine, clipped);
  if (!FlushStandardOutput(&error)) return SetupError(error);
  int status = script_error || stopped->load() ? 1 : 0;
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: the device received a stream that does not decode: %s\n",
                 report.error.c_str());
    status = 1;
  }
  if (stream != nullptr && !stream->Close(&error)) return SetupError(error);
  const std::atomic<bool>* cancel = stopped_job ? nullptr : stopped;
  if (!o.preview_file.empty()) {
    PreviewOptions preview;
    preview.calibration = {o.job.machine.BitsPerMmX, o.job.machine.BitsPerMmY};
    preview.spot_mm = o.spot_mm;
    preview.show_jumps = o.preview_jumps;
    preview.cancel = cancel;
    DrawResult drawn = WritePreview(spool, o.preview_file, preview, &error);
    if (drawn == DrawResult::kFailed) return SetupError(error);
    if (drawn == DrawResult::kCancelled) {
      std::fprintf(stderr, "vantrel: drawing stopped; %s shows what was drawn until then\n",
                   o.preview_file.c_str());
      return 1;
    }
  }
  if (o.after) {
    int after = o.after(spool, cancel);
    if (after != 0) return after;
  }
  return status;
}

// The signals that control a run; host/launcher.c blocks the same ones before the tool starts.
sigset_t ControlSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
  return signals;
}


}  // namespace

bool ParseInputChange(const std::string& text, InputChange* change) {
  unsigned pin = 0, level = 0;
  long at = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%u=%u%n", &pin, &level, &used) != 2) return false;
  if (text[size_t(used)] == '@') {
    int more = 0;
    if (std::sscanf(text.c_str() + used + 1, "%ld%n", &at, &more) != 1 || at < 0) return false;
    used += 1 + more;
  }
  if (size_t(used) != text.size() || level > 1 || !krxsim::IsInputPin(pin)) return false;
  *change = InputChange{pin, level == 1, std::chrono::milliseconds(at)};
  return true;
}

int RunJob(const RunOptions& o) {
  // Blocked before any thread starts (the driver starts its consumer thread), so that every
  // thread inherits the mask and the signals reach only the signal thread. The launcher
  // (host/launcher.c) has blocked them already, from the start of `vantrel run`.
  sigset_t signals = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string error;
  if (o.fault) setenv("VANTREL_KRX_FAULT", o.fault->c_str(), 1);
  if (!CheckRunOutputs(o, &error) || !CheckDriverSettings(&error)) return SetupError(error);
  Bytes package;
  if (!BuildJobPackage(o.job, &package, &error)) return SetupError(error);
  if (package.size() > size_t(INT32_MAX)) return SetupError("the job package is too large");
  // With a real device behind "KRX1:" the virtual scan head sees nothing of the job.
  const std::string device = GetSetting("KRX1_DEVICE", "");
  const bool real_device = !device.empty();
  if (real_device && (!o.stream_file.empty() || !o.preview_file.empty() || o.stats ||
                      !o.inputs.empty() || o.fault)) {
    return SetupError("--stream, --preview, --stats, --input and --fault need the simulated "
                      "driver, but VANTREL_KRX1_DEVICE names " + device);
  }
  if (o.input_timeout_ms) {
    setenv("VANTREL_INPUT_WAIT_TIMEOUT_MS", std::to_string(*o.input_timeout_ms).c_str(), 1);
  }

  krxsim::HeadSettings settings = krxsim::HeadSettingsFromEnvironment();
  // The moves go to a spool file as they are made, never into memory.
  settings.keep_moves = false;
  settings.conveyor = o.conveyor;
  MoveSpool spool;
  spool.set_keep_jumps(o.preview_jumps);
  if (!o.preview_file.empty() || o.after) {
    if (!spool.Open(&error)) return SetupError(error);
    settings.on_move = [&spool](const krxsim::HeadMove& m) { spool.Add(m); };
  }
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  driver.Reset();
  driver.SetLogRequests(false);  // a long job would keep every request otherwise
  auto head = std::make_shared<VirtualScanHead>(krxsim::DriverPeripherals(), settings);
  driver.InstallConsumer(head);
  std::u16string pool = driver.ActualPoolParams().name;
  RemoveOnExit(std::string(pool.begin(), pool.end()));
  if (Connect() != 1) return SetupError("cannot connect to the device: " + ConnectFailure());
  if (Reset() != 0) return SetupError("cannot reset the device: " + LinkMessage());
  EnableMsgQueue(1);
  std::shared_ptr<StreamFileWriter> stream;
  if (!o.stream_file.empty()) {
    stream = StreamFileWriter::Open(o.stream_file, head, &error);
    if (!stream) return SetupError(error);
    driver.InstallConsumer(stream);
  }

  std::vector<InputChange> later;
  for (const InputChange& change : o.inputs) {
    if (change.at.count() == 0) {
      head->SetInput(change.pin, change.level);
    } else {
      later.push_back(change);
    }
  }
  std::stable_sort(later.begin(), later.end(),
                   [](const InputChange& a, const InputChange& b) { return a.at < b.at; });

  std::atomic<bool> stopped{false}, script_error{false};
  RunProgress run;
  ActOnPendingSignals(signals, &stopped, head.get());
  Clock::time_point start = Clock::now();
  std::thread signal_thread(HandleSignals, std::cref(signals), std::cref(run), &stopped,
                            head.get());
  ProgressLine progress_line;
  std::string write_error;
  std::vector<PackageScript> scripts = ScriptsOf(package, o.job);
  std::thread message_thread(PrintMessages, &run, &script_error, std::cref(scripts),
                             &progress_line, &write_error);
  std::thread event_thread(ForwardEvents, std::cref(run), !real_device);
  std::thread input_thread(ApplyInputs, std::cref(later), start, &run, head.get());
  // Whether a Ctrl-C stopped the job, as the job ends: one after that stops the drawing.
  bool stopped_job = false;
  std::thread job_thread([&] {
    // A stop before the job began: the job does not run at all.
    if (!stopped.load()) ExecuteScriptJob(package.data(), int32_t(package.size()), &o.job.machine);
    stopped_job = stopped.load();
    run.EndJob();
  });

  bool progress = o.progress && isatty(STDERR_FILENO);
  auto show = [&] {
    if (progress && Clock::now() - start > std::chrono::seconds(1)) {
      ShowProgress(head->Report(), Clock::now() - start, o.job.machine, &progress_line);
    }
  };
  while (!run.WaitForJobEnd(Clock::now() + kProgressStep)) show();
  job_thread.join();
  // The head works through what the device still holds; input waits end by their timeout.
  while (!driver.WaitUntilDrained(kProgressStep)) show();
  head->Finish();
  run.EndDrain();
  driver.CancelEventWait();
  message_thread.join();
  event_thread.join();
  input_thread.join();
  progress_line.Clear();
  int status = write_error.empty() ? Finish(o, *head, stream.get(), &spool, &stopped,
                                            stopped_job, script_error.load())
                                   : SetupError(write_error);
  run.EndRun();
  pthread_kill(signal_thread.native_handle(), SIGUSR2);
  signal_thread.join();
  return status;
}

}  // namespace vantrel
