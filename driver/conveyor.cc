/*
 * Converts time in microseconds to encoder counts and a distance in counts back to time. An empty
 * readings_ selects the constant rate; otherwise the index of a reading is its millisecond.
 */
#include "driver/conveyor.h"

#include <cmath>

namespace krxsim {

Conveyor Conveyor::Steady(double counts_per_ms) {
  Conveyor conveyor;
  conveyor.counts_per_ms_ = counts_per_ms;
  return conveyor;
}

Conveyor Conveyor::Recorded(std::vector<double> readings) {
  Conveyor conveyor;
  conveyor.readings_ = std::move(readings);
  return conveyor;
}

double Conveyor::CountAt(double time_us) const {
  double ms = std::max(time_us, 0.0) / 1000;
  if (readings_.empty()) return counts_per_ms_ * ms;
  // Holding the last reading from its own millisecond on also keeps at + 1 in range below.
  if (ms >= double(readings_.size() - 1)) return readings_.back();
  size_t at = size_t(ms);
  double part = ms - double(at);
  return readings_[at] + (readings_[at + 1] - readings_[at]) * part;
}

std::optional<double> Conveyor::TimeOfTravel(double distance, double from_us) const {
  distance = std::fabs(distance);
  from_us = std::max(from_us, 0.0);
  if (distance == 0) return from_us;
  double base = CountAt(from_us);
  if (readings_.empty()) {
    if (counts_per_ms_ == 0) return std::nullopt;
    return from_us + distance / std::fabs(counts_per_ms_) * 1000;
  }
  // Walks the readings after from_us; within the millisecond that crosses the distance the count
  // moves linearly, so the crossing is found by proportion.
  double previous_us = from_us, previous = 0;
  // Starts at the first whole millisecond after from_us: 2500 starts at reading 3.
  for (size_t ms = size_t(from_us / 1000) + 1; ms < readings_.size(); ++ms) {
    double travel = std::fabs(readings_[ms] - base);
    double at_us = double(ms) * 1000;
    if (travel >= distance) {
      // previous is still below distance here, so the divisor is positive. Readings 0, 10, 30 and
      // distance 15 from 0 give 5 / 20, hence 1250 us.
      double share = (distance - previous) / (travel - previous);
      return previous_us + (at_us - previous_us) * share;
    }
    previous_us = at_us;
    previous = travel;
  }
  return std::nullopt;
}

}  // namespace krxsim
