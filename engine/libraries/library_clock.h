// The clock that the time functions of the script libraries read: the platform's millisecond
// ticks, its sleep and its local calendar time. Tests put a clock of their own in its place, so
// that sleeping, stopwatches and dates can be checked without waiting for the real time to pass.
//
// Threads: read on the job thread; replace it only while no job runs.
#ifndef VANTREL_ENGINE_LIBRARIES_LIBRARY_CLOCK_H_
#define VANTREL_ENGINE_LIBRARIES_LIBRARY_CLOCK_H_

#include <cstdint>

#include "platform/local_time.h"

namespace vantrel {

class LibraryClock {
 public:
  virtual ~LibraryClock() = default;
  // The 32-bit millisecond tick counter, wrapping (platform/ticks.h).
  virtual uint32_t Ticks() = 0;
  // Sleeps `milliseconds`, or less when a control request (interrupts.h) comes meanwhile or is
  // already waiting, so that the sleeper can act on it at once.
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual LocalTime Now() = 0;
};

// The clock in use: the platform's, unless a test installed another.
LibraryClock& GetLibraryClock();

// Makes `clock` the clock in use; null puts the platform's back. The clock must outlive its use.
void SetLibraryClock(LibraryClock* clock);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_LIBRARY_CLOCK_H_
