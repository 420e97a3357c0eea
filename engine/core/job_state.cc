#include "engine/core/job_state.h"

namespace vantrel {

JobState& GetJobState() {
  // Never destroyed: host threads may still signal through it while the library unloads.
  static JobState* state = new JobState();
  return *state;
}

CriticalSection& ScriptStateLock() {
  static CriticalSection* lock = new CriticalSection();
  return *lock;
}

}  // namespace vantrel
