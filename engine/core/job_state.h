// The process-wide state of the running job besides JobContext: what the package run sets up and
// what the host's control threads signal through. Every field is written by one side and read by
// the other without a lock, so each is a single atomic word.
#ifndef VANTREL_ENGINE_CORE_JOB_STATE_H_
#define VANTREL_ENGINE_CORE_JOB_STATE_H_

#include <atomic>
#include <cstdint>

#include "formats/machine_settings.h"
#include "formats/package_reader.h"
#include "platform/lock.h"

struct lua_State;

namespace vantrel {

struct JobState {
  // The host's record for the current job; kept from ExecuteScriptJob to the end of the job.
  std::atomic<const MachineSettings*> Settings{nullptr};
  // The script state the package run is executing, or null. Host threads install hooks on it.
  std::atomic<lua_State*> CurrentScriptState{nullptr};
  // Set by PauseScriptJob; cleared by resume, stop, an interlock and the end of every package run.
  std::atomic<bool> PauseRequested{false};
  // Set by SetFpgaEvent(16), cleared by laser.waitforend before it sends its wait command.
  std::atomic<bool> HardwareEvent{false};
  // "Pin.Din.InterlockN" of the last interlock; kept between interlocks.
  std::atomic<const char*> InterlockPinName{nullptr};
  // The package being run, checked: its base, directory and entry count, and the lookup of its
  // images. Empty outside a package run. Job thread only: read by the image players, saved and
  // restored around a nested job.
  PackageReader Package;
};

// The one JobState of the process; never destroyed.
JobState& GetJobState();

// Shorthand for GetJobState().CurrentScriptState.
inline lua_State* CurrentScriptState() {
  return GetJobState().CurrentScriptState.load(std::memory_order_acquire);
}

// Held by the control operations for the whole of their flag changes and hook installs, and
// wherever the current script state changes (interrupts.h), so that no hook is installed on a
// state that is being closed and no two control requests interleave. Never held while a script
// runs.
CriticalSection& ScriptStateLock();

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_JOB_STATE_H_
