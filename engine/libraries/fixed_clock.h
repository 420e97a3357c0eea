// A library clock for tests: time stands still except where the test moves it, and sleeping
// moves it by exactly the time asked for. Installs itself for its lifetime.
#ifndef VANTREL_ENGINE_LIBRARIES_FIXED_CLOCK_H_
#define VANTREL_ENGINE_LIBRARIES_FIXED_CLOCK_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/libraries/library_clock.h"

namespace vantrel {

class FixedClock final : public LibraryClock {
 public:
  explicit FixedClock(uint32_t ticks = 1000, LocalTime now = {2022, 6, 4, 16, 16, 45, 9})
      : ticks_(ticks), now_(now) {
    SetLibraryClock(this);
  }
  ~FixedClock() override { SetLibraryClock(nullptr); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  uint32_t Ticks() override {
    if (on_ticks) on_ticks();
    return ticks_;
  }
  void Sleep(uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    ticks_ += milliseconds;
    if (on_sleep) on_sleep();
  }
  LocalTime Now() override { return now_; }

  void Advance(uint32_t milliseconds) { ticks_ += milliseconds; }
  void SetTicks(uint32_t ticks) { ticks_ = ticks; }
  void SetNow(const LocalTime& now) { now_ = now; }

  std::vector<uint32_t> sleeps;     // every Sleep, in milliseconds, in order
  std::function<void()> on_ticks;   // runs at every tick reading, before it is answered
  std::function<void()> on_sleep;   // runs after every Sleep has moved the time

 private:
  uint32_t ticks_;
  LocalTime now_;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_FIXED_CLOCK_H_
