// The job thread's native waits (the pause, sleep, laser.waitforend, a full report queue) sleep
// on one wakeup instead of polling: every control request, the hardware event, room made in the
// report queue and the end of a package run wake them. A waiter reads the count, tests its
// condition, and waits for the count to move, so a wakeup between the test and the wait is not
// lost.
#ifndef VANTREL_ENGINE_CORE_WAKEUP_H_
#define VANTREL_ENGINE_CORE_WAKEUP_H_

#include <cstdint>

namespace vantrel {

// The number of wakeups so far.
uint64_t WakeupCount();

// Moves the count and wakes every waiter. Any thread.
void Wake();

// Returns once the count differs from seen, or after timeout_ms.
void WaitForWakeup(uint64_t seen, uint32_t timeout_ms);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_WAKEUP_H_
