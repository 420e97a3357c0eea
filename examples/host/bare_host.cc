// A host of the job runtime on the bare exports of the engine (engine/vantrel.h) and the device
// link (link/kestrum.h), doing by hand what the job runner does for its hosts. It reads a job
// package, runs it and prints every message on its own line as it arrives. Ctrl-C (or SIGTERM)
// stops the job, SIGUSR1 pauses and SIGUSR2 resumes it. docs/hosting.md says why each duty is
// there.
//
//   bare-host JOB.pkg
//
// Exit status: 0 the job completed, 1 a script error or a stop, 2 the job could not start.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "engine/vantrel.h"
#include "formats/machine_settings.h"
#include "link/kestrum.h"

namespace {

using namespace std::chrono_literals;

// Set once ExecuteScriptJob has returned: the job is over, every message of it queued.
std::atomic<bool> job_over{false};

// Duty: hand the device's events to the engine. laser.waitforend sends a wait-for-event record
// and waits until the hardware answers with event 16; nothing else would tell the engine, and
// the job would wait for ever. The link has no blocking wait: ask every millisecond.
void ForwardEvents() {
  while (!job_over.load()) {
    uint32_t first = 0, second = 0, third = 0;
    if (NextEvent(&first, &second, &third) == 1) {
      SetFpgaEvent(first);
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
}

// Duty: stop, pause and resume from a thread other than the job's. A stop that comes before
// the engine has begun the job is forgotten when the job begins (it starts with a clean stop
// flag), so the stop is asked again every millisecond until the job is over.
void HandleSignals(const sigset_t* signals) {
  bool stopping = false;
  const timespec repeat{0, 1000 * 1000};
  for (;;) {
    int signal = stopping ? sigtimedwait(signals, nullptr, &repeat) : sigwaitinfo(signals, nullptr);
    if (job_over.load()) return;
    if (signal == SIGINT || signal == SIGTERM) stopping = true;
    if (signal == SIGUSR1) PauseScriptJob();
    if (signal == SIGUSR2) ResumeScriptJob();
    if (stopping) StopScriptJob();
  }
}

// Duty: drain the report queue while the job runs. It holds at most about 100 reports; past
// them the job waits until the host has fetched one. DequeueMessage returns whether messages
// remain *after* the call, so the last message comes with 0: ask first (capacity 0 takes
// nothing), then take. The loop ends only after a last look once the job is over.
bool PrintMessages() {
  constexpr int kCapacity = 1 << 16;  // a longer message is cut to fit
  std::unique_ptr<char[]> text(new char[kCapacity]);
  bool script_error = false;
  for (;;) {
    bool over = job_over.load();
    while (DequeueMessage(nullptr, 0) != 0) {
      DequeueMessage(text.get(), kCapacity);
      if (std::strncmp(text.get(), "[1,", 3) == 0) script_error = true;  // "[1,line]text"
      std::printf("%s\n", text.get());
      std::fflush(stdout);
    }
    if (over) return script_error;
    std::this_thread::sleep_for(2ms);  // the engine has no wait for messages
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare-host JOB.pkg\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "bare-host: cannot read %s\n", argv[1]);
    return 2;
  }
  const std::vector<char> package(std::istreambuf_iterator<char>(file), {});

  // The machine settings record: 22 bytes, kept unchanged until ExecuteScriptJob returns.
  const vantrel::MachineSettings machine = vantrel::kDefaultMachineSettings;

  // Duty: signals reach one thread only, which turns them into the exports. Blocked before any
  // thread starts (the link starts the driver's), so every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Duty: the device ready before the job: connected, reset (aborts what an earlier job left,
  // enables command processing) and its event queue on, or no event would ever come.
  if (Connect() != 1 || Reset() != 0 || EnableMsgQueue(1) != 1) {
    KestrumChar log[89] = {};
    GetMessageLog(log);
    std::string reason;
    for (const KestrumChar* c = log; *c != 0; ++c) reason += *c < 0x80 ? char(*c) : '?';
    std::fprintf(stderr, "bare-host: the device is not ready: %s\n", reason.c_str());
    return 2;
  }

  std::thread signal_thread(HandleSignals, &signals);
  std::thread event_thread(ForwardEvents);
  // Duty: the job on a thread of its own: ExecuteScriptJob returns only when the job is over,
  // and the messages and events must flow meanwhile.
  std::thread job_thread([&] {
    ExecuteScriptJob(package.data(), static_cast<int32_t>(package.size()), &machine);
    job_over.store(true);
  });
  bool script_error = PrintMessages();
  job_thread.join();
  event_thread.join();
  pthread_kill(signal_thread.native_handle(), SIGUSR2);  // wakes it to see the job is over
  signal_thread.join();
  return script_error ? 1 : 0;
}
