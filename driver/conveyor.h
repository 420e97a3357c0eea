// A simulated conveyor for marking on the fly: the encoder count that the moving part has
// reached at a moment of the job, on the virtual scan head's estimated clock (microseconds).
// It runs steadily at a number of counts per millisecond, or replays a recording of the
// encoder, one reading per millisecond (between readings the count moves on linearly; after
// the last one it stays there).
#ifndef VANTREL_DRIVER_CONVEYOR_H_
#define VANTREL_DRIVER_CONVEYOR_H_

#include <optional>
#include <vector>

namespace krxsim {

class Conveyor {
 public:
  static Conveyor Steady(double counts_per_ms);
  // readings must not be empty.
  static Conveyor Recorded(std::vector<double> readings);

  // The count at time_us (0 at the start of a steady conveyor).
  double CountAt(double time_us) const;

  // The first moment from from_us on at which the count has moved `distance` counts away from
  // its value at from_us (either way; the sign of distance is ignored); nullopt when it never
  // does.
  std::optional<double> TimeOfTravel(double distance, double from_us) const;

 private:
  Conveyor() = default;

  double counts_per_ms_ = 0;
  std::vector<double> readings_;  // empty for a steady conveyor
};

}  // namespace krxsim

#endif  // VANTREL_DRIVER_CONVEYOR_H_
