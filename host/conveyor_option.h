// The simulated conveyor of `vantrel run --conveyor`, for jobs that mark on the fly.
#ifndef VANTREL_HOST_CONVEYOR_OPTION_H_
#define VANTREL_HOST_CONVEYOR_OPTION_H_

#include <optional>
#include <string>

#include "runner/job_runner.h"

namespace vantrel {

// "SPEED": a conveyor at SPEED encoder counts per millisecond. Anything else names a file of
// encoder readings, one per millisecond, separated by white space. Returns "" or what is wrong
// with the value, as "expected ..." (the command line's option convention).
std::string TakeConveyor(const std::string& value,
                         std::optional<runner::ConveyorSettings>* conveyor);

}  // namespace vantrel

#endif  // VANTREL_HOST_CONVEYOR_OPTION_H_
