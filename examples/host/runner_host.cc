// A host of the job runtime on the job runner: it reads a job package (`vantrel pack` writes
// one), runs it on "KRX1:" (the simulated driver, or the device that VANTREL_KRX1_DEVICE names)
// and prints every message of the job on its own line as it arrives. Ctrl-C (or SIGTERM) stops
// the job, SIGUSR1 pauses and SIGUSR2 resumes it.
//
//   runner-host JOB.pkg
//
// Exit status: 0 the job completed, 1 a script error or a stop, 2 the job could not start.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "runner/job_runner.h"

namespace {

using vantrel::runner::JobEnd;
using vantrel::runner::JobOutcome;
using vantrel::runner::JobRunner;

// The runner calls OnMessage on its message thread, one message after the other, the last one
// included; everything else it does for the host needs no code here.
class PrintMessages : public vantrel::runner::JobObserver {
 public:
  void OnMessage(const std::string& text) override {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
};

const char* OutcomeName(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::kCompleted: return "completed";
    case JobOutcome::kScriptError: return "script error";
    case JobOutcome::kStopped: return "stopped";
    case JobOutcome::kDeviceFailure: return "device failure";
    case JobOutcome::kSetupFailure: return "setup failure";
  }
  return "?";
}

// Signals are the host's business: this one turns them into the runner's calls on a thread of
// its own, until `over` is set (and the thread woken with SIGUSR2).
void HandleSignals(const sigset_t* signals, const std::atomic<bool>* over, JobRunner* runner) {
  for (;;) {
    int signal = 0;
    sigwait(signals, &signal);
    if (over->load()) return;
    if (signal == SIGUSR1) {
      runner->Pause();
    } else if (signal == SIGUSR2) {
      runner->Resume();
    } else {
      runner->Stop();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: runner-host JOB.pkg\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "runner-host: cannot read %s\n", argv[1]);
    return 2;
  }
  vantrel::runner::JobRequest request;
  request.package.assign(std::istreambuf_iterator<char>(file), {});

  // Blocked before any thread starts, so that they reach only the signal thread.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  JobRunner runner;
  PrintMessages printer;
  std::atomic<bool> over{false};
  std::thread signal_thread(HandleSignals, &signals, &over, &runner);
  int status = 2;
  if (!runner.Start(std::move(request), &printer)) {
    std::fprintf(stderr, "runner-host: %s\n", runner.Wait().error.c_str());
  } else {
    JobEnd end = runner.Wait();
    std::fprintf(stderr, "runner-host: %s, %llu messages, %llu records\n",
                 OutcomeName(end.outcome), static_cast<unsigned long long>(end.messages),
                 static_cast<unsigned long long>(end.totals.records));
    status = end.outcome == JobOutcome::kCompleted ? 0 : 1;
  }
  over.store(true);
  pthread_kill(signal_thread.native_handle(), SIGUSR2);
  signal_thread.join();
  return status;
}
