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

void SetCurrentScriptState(lua_State* L) {
  ScopedLock lock(ScriptStateLock());
  GetJobState().CurrentScriptState.store(L, std::memory_order_release);
}

}  // namespace vantrel
