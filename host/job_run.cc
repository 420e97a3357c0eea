#include "host/job_run.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "driver/simulated_driver.h"
#include "driver/virtual_scan_head.h"
#include "engine/vantrel.h"
#include "host/command_line.h"
#include "host/exit_cleanup.h"
#include "host/script_errors.h"
#include "host/tool_files.h"
#include "platform/settings.h"
#include "host/library_loader.h"
#include "render/preview.h"

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;
using krxsim::HeadReport;

// How often the progress line is drawn, once the job has run for a second.
constexpr auto kProgressStep = std::chrono::milliseconds(100);
constexpr auto kProgressAfter = std::chrono::seconds(1);

int SetupError(const std::string& text) {
  std::fprintf(stderr, "vantrel: %s\n", text.c_str());
  return 2;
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

// What one signal does: the first SIGINT, SIGTERM or SIGHUP stops the job (or, after it, the
// drawing), the second ends the process; SIGUSR1 pauses and SIGUSR2 resumes.
void ActOnSignal(int signal, std::atomic<bool>* stopped, runner::JobRunner* job) {
  if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
    if (stopped->exchange(true)) {
      std::fputs("\nvantrel: stopped\n", stderr);
      ExitNow(1);
    }
    job->Stop();
  } else if (signal == SIGUSR1) {
    job->Pause();
  } else if (signal == SIGUSR2) {
    job->Resume();
  }
}

// Acts on the signals that came while the job was being prepared, before it starts.
void ActOnPendingSignals(const sigset_t& set, std::atomic<bool>* stopped,
                         runner::JobRunner* job) {
  const timespec now{0, 0};
  for (int signal; (signal = sigtimedwait(&set, nullptr, &now)) > 0;) {
    ActOnSignal(signal, stopped, job);
  }
}

// Turns signals into job control until `over` is set (whoever sets it wakes the thread with
// SIGUSR2). The signals are blocked in every thread, so they arrive here only. A signal taken
// together with the end is still acted on (the lower number comes first): only the SIGUSR2 can
// be the wake.
void HandleSignals(const sigset_t& set, const std::atomic<bool>* over,
                   std::atomic<bool>* stopped, runner::JobRunner* job) {
  for (;;) {
    int signal = sigwaitinfo(&set, nullptr);
    bool done = over->load();
    if (signal > 0 && !(done && signal == SIGUSR2)) ActOnSignal(signal, stopped, job);
    if (done) return;
  }
}

krxsim::HeadMove HeadMoveOf(const runner::Move& m) {
  krxsim::HeadMove move{static_cast<krxsim::MoveKind>(m.kind), m.x0, m.y0, m.x1, m.y1};
  move.wobble = {m.wobble_amplitude, m.wobble_phase_step, m.wobble_advance_bits};
  move.level = m.level;
  return move;
}

// What the tool does with what the runner hands it: messages printed (a script error placed in
// its script), the progress line, the moves spooled, and the signals that came while the job was
// prepared acted on before it begins. When standard output fails, the job is stopped (nobody
// reads what it says) and the messages that still come are dropped. The end is told to the
// thread that made the observer, which takes the signals while the job runs.
class ToolObserver : public runner::JobObserver {
 public:
  ToolObserver(runner::JobRunner* job, const std::vector<PackageScript>& scripts,
               const sigset_t& signals, std::atomic<bool>* stopped, MoveSpool* spool)
      : job_(job), scripts_(scripts), signals_(signals), stopped_(stopped), spool_(spool),
        waiter_(pthread_self()) {}

  void OnMessage(const std::string& text) override {
    bool error = text.starts_with("[1,");
    if (!write_error.empty()) return;
    progress_line.Clear();
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    if (!FlushStandardOutput(&write_error)) job_->Stop();
    if (error) {
      // The engine settles the error's detail before it posts the error.
      char detail[1024] = {};
      GetScriptErrorDetail(detail, sizeof detail);
      for (const std::string& line : ExplainScriptError(text, scripts_, detail)) {
        std::fprintf(stderr, "vantrel: %s\n", line.c_str());
      }
    }
  }
  void OnPhase(runner::JobPhase phase) override {
    if (phase == runner::JobPhase::kStarting) ActOnPendingSignals(signals_, stopped_, job_);
  }
  void OnProgress(const runner::JobProgress& p) override {
    if (p.elapsed <= kProgressAfter) return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "vantrel: %.1f s, %llu records, marked %.1f mm, est. %.2f s",
                  std::chrono::duration<double>(p.elapsed).count(),
                  static_cast<unsigned long long>(p.records), p.marked_mm,
                  p.estimated_us / 1e6);
    progress_line.Show(text);
  }
  void OnMove(const runner::Move& move) override { spool_->Add(HeadMoveOf(move)); }
  void OnEnd(const runner::JobEnd&) override {
    job_over.store(true);
    pthread_kill(waiter_, SIGUSR2);
  }

  ProgressLine progress_line;
  std::string write_error;  // written on the message thread, read after the job
  std::atomic<bool> job_over{false};

 private:
  runner::JobRunner* const job_;
  const std::vector<PackageScript>& scripts_;
  const sigset_t& signals_;
  std::atomic<bool>* const stopped_;
  MoveSpool* const spool_;
  const pthread_t waiter_;
};

}  // namespace

void PrintStats(const HeadReport& r, const MachineSettings& m, std::optional<uint64_t> clipped) {
  std::printf("marked length: %.3f mm (%.1f bits)\n", BitsToMillimetres(r.marked_bits, m),
              r.marked_bits);
  std::printf("jump length: %.3f mm (%.1f bits)\n", BitsToMillimetres(r.jump_bits, m),
              r.jump_bits);
  if (clipped) {
    std::printf("clipped at the field's edge: %llu moves\n",
                static_cast<unsigned long long>(*clipped));
  }
  std::printf("dots: %llu\n", static_cast<unsigned long long>(r.dots));
  if (r.record_counts.count("CmdRasterLine") != 0) {
    std::printf("raster pixels: %llu\n", static_cast<unsigned long long>(r.raster_pixels));
  }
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

// What --stats prints of a run, in the head's own terms.
HeadReport ReportOf(const runner::JobEnd& end) {
  HeadReport r;
  r.records = end.totals.records;
  r.record_counts = end.record_counts;
  r.marked_bits = end.totals.marked_bits;
  r.jump_bits = end.totals.jump_bits;
  r.dots = end.totals.dots;
  r.raster_pixels = end.totals.raster_pixels;
  r.time_us = end.totals.estimated_us;
  return r;
}

// After the job: warnings, stats, the stream file, the preview and `after`, with Ctrl-C still
// watched. A first Ctrl-C after the job ended stops the drawing; one that stopped the job
// (end.stopped) leaves the drawing to a second, which ends the process.
int Finish(const RunOptions& o, const runner::JobEnd& end, MoveSpool* spool,
           PreviewWriter* preview, std::atomic<bool>* stopped) {
  std::string error;
  for (const std::string& warning : end.warnings) {
    std::fprintf(stderr, "vantrel: warning: %s\n", warning.c_str());
  }
  if (end.clipped_moves != 0) {
    std::fprintf(stderr,
                 "vantrel: warning: %llu moves went beyond the marking field and were clipped "
                 "at its edge (or left out)\n",
                 static_cast<unsigned long long>(end.clipped_moves));
  }
  if (o.stats) PrintStats(ReportOf(end), o.job.machine, end.clipped_moves);
  if (!FlushStandardOutput(&error)) return SetupError(error);
  int status = end.script_error || stopped->load() ? 1 : 0;
  if (!end.stream_error.empty()) {
    std::fprintf(stderr, "vantrel: the device received a stream that does not decode: %s\n",
                 end.stream_error.c_str());
    status = 1;
  }
  if (!end.stream_file_error.empty()) return SetupError(end.stream_file_error);
  const std::atomic<bool>* cancel = end.stopped ? nullptr : stopped;
  spool->Close();
  if (preview != nullptr) {
    DrawResult drawn = preview->Finish(cancel, &error);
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

// A run that draws nothing has a handful of threads that hand records to each other and allocate
// little while the job runs. glibc's malloc would map a fresh arena for each of them on its first
// allocation (a mapping, a trim and page faults each, a noticeable share of a short run's start);
// one shared arena costs such a run nothing measurable, even over millions of moves. A drawing
// keeps one arena per thread: its bands allocate in parallel. This has to be set before the
// first thread allocates: glibc fixes its arena limit on the first arena it adds.
void ShareOneArenaWhenNothingIsDrawn(const RunOptions& o) {
#if defined(__GLIBC__)
  if (o.preview_file.empty() && !o.after) mallopt(M_ARENA_MAX, 1);
#else
  (void)o;
#endif
}

}  // namespace

bool ParseInputChange(const std::string& text, runner::InputChange* change) {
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
  *change = runner::InputChange{pin, level == 1, std::chrono::milliseconds(at)};
  return true;
}

int RunJob(const RunOptions& o) {
  // Blocked before any thread starts (the driver starts its consumer thread), so that every
  // thread inherits the mask and the signals reach only the thread that waits for them. The
  // launcher (host/launcher.c) has blocked them already, from the start of `vantrel run`.
  sigset_t signals = ControlSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string error;
  if (o.fault) setenv("VANTREL_KRX_FAULT", o.fault->c_str(), 1);
  if (!CheckRunOutputs(o, &error) || !runner::CheckDriverSettings(&error)) {
    return SetupError(error);
  }
  runner::JobRequest request;
  if (!BuildJobPackage(o.job, &request.package, &error)) return SetupError(error);
  // With a real device behind "KRX1:" the virtual scan head sees nothing of the job.
  const std::string device = GetSetting("KRX1_DEVICE", "");
  if (!device.empty() && (!o.stream_file.empty() || !o.preview_file.empty() || o.stats ||
                          !o.inputs.empty() || o.fault)) {
    return SetupError("--stream, --preview, --stats, --input and --fault need the simulated "
                      "driver, but VANTREL_KRX1_DEVICE names " + device);
  }
  request.machine = o.job.machine;
  request.inputs = o.inputs;
  request.conveyor = o.conveyor;
  if (o.input_timeout_ms) {
    request.input_wait_timeout = std::chrono::milliseconds(*o.input_timeout_ms);
  }
  request.stream_file = o.stream_file;
  request.progress_interval =
      o.progress && isatty(STDERR_FILENO) ? kProgressStep : std::chrono::milliseconds(0);
  if (o.dry_run) setenv("VANTREL_DRY_RUN", "1", 1);

  // The moves go to a spool file as they are made, never into memory; the preview draws what
  // it can of them while the job runs.
  MoveSpool spool;
  spool.set_keep_jumps(o.preview_jumps);
  if (!o.preview_file.empty() || o.after) {
    if (!spool.Open(&error)) return SetupError(error);
    request.moves = true;
  }
  std::unique_ptr<PreviewWriter> preview;
  if (!o.preview_file.empty()) {
    const RenderEntry* render = LoadRender(&error);
    if (render == nullptr) return SetupError(error);
    PreviewOptions options;
    options.calibration = {o.job.machine.BitsPerMmX, o.job.machine.BitsPerMmY};
    options.spot_mm = o.spot_mm;
    options.show_jumps = o.preview_jumps;
    preview = render->start_preview(&spool, o.preview_file, options, &error);
    if (preview == nullptr) return SetupError(error);
  }

  ShareOneArenaWhenNothingIsDrawn(o);
  std::atomic<bool> stopped{false}, run_over{false};
  runner::JobRunner job;
  std::vector<PackageScript> scripts = ScriptsOf(request.package, o.job);
  ToolObserver observer(&job, scripts, signals, &stopped, &spool);
  if (!job.Start(std::move(request), &observer)) return SetupError(job.Wait().error);
  std::u16string pool = krxsim::SimulatedDriver::Instance().ActualPoolParams().name;
  RemoveOnExit(std::string(pool.begin(), pool.end()));
  // This thread has nothing else to do while the job runs; a drawing after the job needs it,
  // and then a thread of its own takes the signals.
  HandleSignals(signals, &observer.job_over, &stopped, &job);
  runner::JobEnd end = job.Wait();
  observer.progress_line.Clear();
  if (!observer.write_error.empty()) return SetupError(observer.write_error);
  if (o.preview_file.empty() && !o.after) {
    ActOnPendingSignals(signals, &stopped, &job);
    return Finish(o, end, &spool, nullptr, &stopped);
  }
  std::thread signal_thread(HandleSignals, std::cref(signals), &run_over, &stopped, &job);
  int status = Finish(o, end, &spool, preview.get(), &stopped);
  run_over.store(true);
  pthread_kill(signal_thread.native_handle(), SIGUSR2);
  signal_thread.join();
  return status;
}

}  // namespace vantrel
