#include "service/job_state.h"

namespace vantrel::service {

namespace {

constexpr std::string_view kNames[] = {"queued", "running", "paused",     "done",
                                       "failed", "stopped", "interrupted"};

}  // namespace

std::string_view StateName(JobState state) { return kNames[int(state)]; }

std::optional<JobState> StateFromName(std::string_view name) {
  for (int i = 0; i < int(std::size(kNames)); ++i) {
    if (kNames[i] == name) return JobState(i);
  }
  return std::nullopt;
}

bool IsFinal(JobState state) {
  return state == JobState::kDone || state == JobState::kFailed || state == JobState::kStopped ||
         state == JobState::kInterrupted;
}

}  // namespace vantrel::service
