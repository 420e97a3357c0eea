// Millisecond ticks, sleeping and yielding, as the controller's core services give them.
#ifndef VANTREL_PLATFORM_TICKS_H_
#define VANTREL_PLATFORM_TICKS_H_

#include <cstdint>

namespace vantrel {

// Milliseconds since an arbitrary start, as a 32-bit count that wraps after about 49.7 days.
// Callers compare ticks by unsigned subtraction (now - start), which stays right across the wrap.
uint32_t GetTickCount();

// Sleeps at least the given number of milliseconds. SleepMs(0) gives up the rest of the time
// slice, as the controller's Sleep(0) does.
void SleepMs(uint32_t milliseconds);

// Gives the processor to other threads once (Sleep(0)).
void YieldProcessor();

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_TICKS_H_
