// The simulated conveyor of `vantrel run --conveyor`, for jobs that mark on the fly.
#ifndef VANTREL_HOST_CONVEYOR_OPTION_H_
#define VANTREL_HOST_CONVEYOR_OPTION_H_

#include <optional>
#include <string>

#include "driver/conveyor.h"

namespace vantrel {

// "SPEED": a conveyor at SPEED encoder counts per millisecond. Anything else names a file of
// encoder readings, one per millisecond, separated by white space. False with *error set when
// the text is neither a number nor a readable file of numbers.
bool ParseConveyorOption(const std::string& text, std::optional<krxsim::Conveyor>* conveyor,
                         std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_CONVEYOR_OPTION_H_
