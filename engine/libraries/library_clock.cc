#include "engine/libraries/library_clock.h"

#include <atomic>

#include "engine/core/interrupts.h"
#include "engine/core/wakeup.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

class PlatformClock final : public LibraryClock {
 public:
  uint32_t Ticks() override { return GetTickCount(); }
  void Sleep(uint32_t milliseconds) override {
    uint64_t seen = WakeupCount();
    if (ControlRequestPending()) return;
    WaitForWakeup(seen, milliseconds);
  }
  LocalTime Now() override { return GetLocalTime(); }
};

PlatformClock platform_clock;
// Atomic only so that a test that swaps clocks between jobs is never a data race with a host
// thread that happens to read it.
std::atomic<LibraryClock*> installed_clock{nullptr};

}  // namespace

LibraryClock& GetLibraryClock() {
  LibraryClock* clock = installed_clock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : platform_clock;
}

void SetLibraryClock(LibraryClock* clock) {
  installed_clock.store(clock, std::memory_order_release);
}

}  // namespace vantrel
