// The states of a job in the service, with the names the API and the database use.
#ifndef VANTREL_SERVICE_JOB_STATE_H_
#define VANTREL_SERVICE_JOB_STATE_H_

#include <optional>
#include <string_view>

namespace vantrel::service {

enum class JobState {
  kQueued,       // accepted, waiting for its turn and a released queue
  kRunning,
  kPaused,
  kDone,         // ran to its end without a script error
  kFailed,       // a script error, or the package was refused when it started
  kStopped,      // an operator stopped it, or cancelled it before it ran
  kInterrupted,  // the service ended while it ran; it is not run again
};

std::string_view StateName(JobState state);
std::optional<JobState> StateFromName(std::string_view name);
// Done, failed, stopped and interrupted: the job will not change again.
bool IsFinal(JobState state);

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_JOB_STATE_H_
