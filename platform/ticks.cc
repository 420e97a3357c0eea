/*
 * Ticks come from the monotonic clock, so setting the wall clock does not move them.
 */
#include "platform/ticks.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace vantrel {

uint32_t GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps like the controller's tick counter
}

void SleepMs(uint32_t milliseconds) {
  if (milliseconds == 0) {
    YieldProcessor();
    return;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early with the unslept time written to remaining, so the loop sleeps
  // just the rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void YieldProcessor() { sched_yield(); }

}  // namespace vantrel
