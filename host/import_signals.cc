#include "host/import_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace vantrel {
namespace {

sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

// Ends the process by the signal's default action (which the block kept from it).
[[noreturn]] void EndBy(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

ImportSignals::ImportSignals(std::atomic<bool>* stop) : stop_(stop) {
  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  if (!sigismember(&blocked, SIGINT) || !sigismember(&blocked, SIGTERM)) return;
  thread_ = std::thread([this] {
    const sigset_t set = Watched();
    const timespec step{0, 20'000'000};
    while (!done_.load()) {
      int signal = sigtimedwait(&set, nullptr, &step);
      if (signal == SIGINT && !interrupted_.exchange(true)) {
        stop_->store(true);
      } else if (signal > 0) {
        EndBy(signal);
      }
    }
  });
}

ImportSignals::~ImportSignals() {
  done_.store(true);
  if (!thread_.joinable()) return;
  thread_.join();
  // The interrupt is the run's too: pending again, it stops the job if the import got through.
  if (interrupted_.load()) kill(getpid(), SIGINT);
}

}  // namespace vantrel
