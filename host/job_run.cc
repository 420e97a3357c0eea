#include "host/job_run.h"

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
#include "host/preview.h"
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

// The moments of a run that the host's threads wait for: the end of the job, and the end of
// the run once the device has worked through what it was sent.
class RunProgress {
 public:
  void EndJob() { Set(&job_over_); }
  void EndRun() { Set(&run_over_); }
  bool JobOver() const { return job_over_.load(); }
  bool RunOver() const { return run_over_.load(); }

  // Waits until `deadline` or the run's end; true at the end.
  bool WaitForRunEnd(Clock::time_point deadline) { return WaitUntil(&run_over_, deadline); }
  // Waits until `deadline` or the job's end; true at the end.
  bool WaitForJobEnd(Clock::time_point deadline) { return WaitUntil(&job_over_, deadline); }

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
  std::atomic<bool> job_over_{false}, run_over_{false};
};

// The engine has no wait for messages; between looks the thread sleeps this long, or less when
// the job ends.
constexpr auto kMessageLook = std::chrono::milliseconds(2);
// How often the progress line is drawn.
constexpr auto kProgressStep = std::chrono::milliseconds(100);
// An event wait with no event ends after this long by itself; the end of the run ends it at once.
constexpr auto kEventWait = std::chrono::milliseconds(1000);
// After a stop, how often it is asked again until the job ends: a stop that comes before the
// engine has begun the job is forgotten when it begins.
constexpr long kStopRepeatNs = 1000 * 1000;

// Prints every message as it arrives until the job is over and the queue is empty.
void PrintMessages(RunProgress* progress, std::atomic<bool>* script_error) {
  std::unique_ptr<char[]> text(new char[kMessageCapacity]);
  for (;;) {
    bool over = progress->JobOver();
    while (DequeueMessage(nullptr, 0) != 0) {
      DequeueMessage(text.get(), kMessageCapacity);
      size_t length = std::strlen(text.get());
      std::fwrite(text.get(), 1, length, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      if (std::strncmp(text.get(), "[1,", 3) == 0) script_error->store(true);
    }
    if (over) return;
    progress->WaitForJobEnd(Clock::now() + kMessageLook);
  }
}

// Hands the driver's events to the engine (event 16 ends laser.waitforend). The simulated
// driver wakes the thread for each event; a real device is asked every millisecond.
void ForwardEvents(const RunProgress& progress, bool simulated) {
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  while (!progress.RunOver()) {
    uint32_t first, second, third;
    if (NextEvent(&first, &second, &third) == 1) {
      SetFpgaEvent(first);
    } else if (simulated) {
      driver.WaitForEvent(kEventWait);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// Turns signals into job control until the run is over (the end wakes the thread with
// SIGUSR2). The signals are blocked in every thread, so they arrive here only.
// What one signal does: the first SIGINT or SIGTERM stops the job, the second ends the process;
// SIGUSR1 pauses and SIGUSR2 resumes.
void ActOnSignal(int signal, std::atomic<bool>* stopped, VirtualScanHead* head) {
  if (signal == SIGINT || signal == SIGTERM) {
    if (stopped->exchange(true)) {
      std::fputs("\nvantrel: stopped\n", stderr);
      std::fflush(stdout);
      _exit(1);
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

void HandleSignals(const sigset_t& set, const RunProgress& progress, std::atomic<bool>* stopped,
                   VirtualScanHead* head) {
  const timespec repeat{0, kStopRepeatNs};
  for (;;) {
    bool repeating = stopped->load() && !progress.JobOver();
    int signal = repeating ? sigtimedwait(&set, nullptr, &repeat) : sigwaitinfo(&set, nullptr);
    if (progress.RunOver()) return;
    if (signal > 0) {
      ActOnSignal(signal, stopped, head);
    } else if (repeating) {
      StopScriptJob();
    }
  }
}

void ApplyInputs(const std::vector<InputChange>& changes, Clock::time_point start,
                 RunProgress* progress, VirtualScanHead* head) {
  for (const InputChange& change : changes) {
    if (progress->WaitForRunEnd(start + change.at)) return;
    head->SetInput(change.pin, change.level);
  }
}

double Millimetres(double bits, const MachineSettings& m) {
  double per_mm = (double(m.BitsPerMmX) + double(m.BitsPerMmY)) / 2;
  return per_mm > 0 ? bits / per_mm : 0;
}

void ShowProgress(const HeadReport& r, Clock::duration elapsed, const MachineSettings& m) {
  std::fprintf(stderr, "\r\033[Kvantrel: %.1f s, %llu records, marked %.1f mm, est. %.2f s",
               std::chrono::duration<double>(elapsed).count(),
               static_cast<unsigned long long>(r.records), Millimetres(r.marked_bits, m),
               r.time_us / 1e6);
  std::fflush(stderr);
}

void PrintStats(const HeadReport& r, const MachineSettings& m) {
  std::printf("marked length: %.3f mm (%.1f bits)\n", Millimetres(r.marked_bits, m),
              r.marked_bits);
  std::printf("jump length: %.3f mm (%.1f bits)\n", Millimetres(r.jump_bits, m), r.jump_bits);
  std::printf("dots: %llu\n", static_cast<unsigned long long>(r.dots));
  std::printf("records: %llu\n", static_cast<unsigned long long>(r.records));
  for (const auto& [name, count] : r.record_counts) {
    std::printf("  %s: %llu\n", name.c_str(), static_cast<unsigned long long>(count));
  }
  std::printf("estimated time: %.6f s\n", r.time_us / 1e6);
  std::fflush(stdout);
}

sigset_t ControlSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
  return signals;
}

// `vantrel run` blocks its control signals as the process starts, before main, so that a stop
// at any moment after that waits for the job instead of being lost: a blocked signal is kept
// even where the tool was started with it ignored, as a shell starts a job in the background.
// glibc hands the functions of .init_array the program's arguments.
__attribute__((constructor)) void BlockControlSignalsOfRun(int argc, char** argv, char**) {
  if (argc < 2 || std::strcmp(argv[1], "run") != 0) return;
  sigset_t signals = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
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
  // thread inherits the mask and the signals reach only the signal thread. The process start
  // has blocked them already when it runs `vantrel run`.
  sigset_t signals = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Bytes package;
  std::string error;
  if (!BuildJobPackage(o.job, &package, &error)) return SetupError(error);
  if (package.size() > size_t(INT32_MAX)) return SetupError("the job package is too large");
  if (!o.preview_file.empty() && !o.preview_file.ends_with(".svg") &&
      !o.preview_file.ends_with(".png")) {
    return SetupError("a preview file name must end in .svg or .png: " + o.preview_file);
  }
  // With a real device behind "KRX1:" the virtual scan head sees nothing of the job.
  const std::string device = GetSetting("KRX1_DEVICE", "");
  const bool real_device = !device.empty();
  if (real_device &&
      (!o.stream_file.empty() || !o.preview_file.empty() || o.stats || !o.inputs.empty())) {
    return SetupError("--stream, --preview, --stats and --input need the simulated driver, but "
                      "VANTREL_KRX1_DEVICE names " + device);
  }
  if (o.input_timeout_ms) {
    setenv("VANTREL_INPUT_WAIT_TIMEOUT_MS", std::to_string(*o.input_timeout_ms).c_str(), 1);
  }

  krxsim::HeadSettings settings = krxsim::HeadSettingsFromEnvironment();
  settings.keep_bytes = !o.stream_file.empty();
  settings.keep_moves = !o.preview_file.empty();
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  driver.Reset();
  driver.SetLogRequests(false);  // a long job would keep every request otherwise
  auto head = std::make_shared<VirtualScanHead>(krxsim::DriverPeripherals(), settings);
  driver.InstallConsumer(head);
  if (Connect() != 1) return SetupError("cannot connect to the device: " + LinkMessage());
  if (Reset() != 0) return SetupError("cannot reset the device: " + LinkMessage());
  EnableMsgQueue(1);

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
  RunProgress progress;
  ActOnPendingSignals(signals, &stopped, head.get());
  Clock::time_point start = Clock::now();
  std::thread signal_thread(HandleSignals, std::cref(signals), std::cref(progress), &stopped,
                            head.get());
  std::thread message_thread(PrintMessages, &progress, &script_error);
  std::thread event_thread(ForwardEvents, std::cref(progress), !real_device);
  std::thread input_thread(ApplyInputs, std::cref(later), start, &progress, head.get());
  std::thread job_thread([&] {
    // A stop before the job began: the job does not run at all.
    if (!stopped.load()) ExecuteScriptJob(package.data(), int32_t(package.size()), &o.job.machine);
    progress.EndJob();
  });

  bool show_progress = o.progress && isatty(STDERR_FILENO);
  bool shown = false;
  auto show = [&] {
    if (show_progress && Clock::now() - start > std::chrono::seconds(1)) {
      ShowProgress(head->Report(), Clock::now() - start, o.job.machine);
      shown = true;
    }
  };
  while (!progress.WaitForJobEnd(Clock::now() + kProgressStep)) show();
  job_thread.join();
  // The head works through what the device still holds; input waits end by their timeout.
  while (!driver.WaitUntilDrained(kProgressStep)) show();
  head->Finish();
  progress.EndRun();
  driver.CancelEventWait();
  pthread_kill(signal_thread.native_handle(), SIGUSR2);
  message_thread.join();
  event_thread.join();
  input_thread.join();
  signal_thread.join();
  if (shown) std::fputs("\r\033[K", stderr);

  HeadReport report = head->Report();
  for (const std::string& warning : report.warnings) {
    std::fprintf(stderr, "vantrel: warning: %s\n", warning.c_str());
  }
  if (o.stats) PrintStats(report, o.job.machine);
  int status = script_error.load() || stopped.load() ? 1 : 0;
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: the device received a stream that does not decode: %s\n",
                 report.error.c_str());
    status = 1;
  }
  if (!o.stream_file.empty() && !WriteFile(o.stream_file, head->ReceivedBytes(), &error)) {
    return SetupError(error);
  }
  if (!o.preview_file.empty()) {
    PreviewOptions preview;
    preview.show_jumps = o.preview_jumps;
    if (!WritePreview(head->Moves(), o.preview_file, preview, &error)) return SetupError(error);
  }
  return status;
}

}  // namespace vantrel
