// The controller's critical sections: a non-recursive lock held for short stretches, never across
// a wait for another thread's work. std::mutex is that lock here; the alias keeps the name that the
// rest of the system uses.
#ifndef VANTREL_PLATFORM_LOCK_H_
#define VANTREL_PLATFORM_LOCK_H_

#include <mutex>

namespace vantrel {

using CriticalSection = std::mutex;
using ScopedLock = std::lock_guard<std::mutex>;

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_LOCK_H_
