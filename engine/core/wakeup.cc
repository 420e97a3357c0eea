/*
 * Keeps a counter under a mutex beside a condition variable. A waiter brings the count it read
 * earlier and sleeps only while the counter still equals it.
 */
#include "engine/core/wakeup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel {
namespace {

struct WakeupState {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t count = 0;
};

WakeupState& State() {
  // Never destroyed: host threads may signal while the library unloads.
  static WakeupState* state = new WakeupState();
  return *state;
}

}  // namespace

uint64_t WakeupCount() {
  WakeupState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.count;
}

void Wake() {
  WakeupState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    ++s.count;
  }
  s.changed.notify_all();
}

void WaitForWakeup(uint64_t seen, uint32_t timeout_ms) {
  WakeupState& s = State();
  std::unique_lock<std::mutex> hold(s.lock);
  // The predicate is tested before the first sleep and after spurious wakes, so a count that has
  // already moved returns at once.
  s.changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return s.count != seen; });
}

}  // namespace vantrel
