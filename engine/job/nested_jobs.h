// Nested jobs: a job package run inside a running script, in a script state of its own, while the
// outer job's run state waits on the nested-job stack (engine/core/nested_job_stack.h).
#ifndef VANTREL_ENGINE_JOB_NESTED_JOBS_H_
#define VANTREL_ENGINE_JOB_NESTED_JOBS_H_

#include <cstddef>
#include <cstdint>

#include "engine/core/report_queue.h"

struct lua_State;

namespace vantrel {

// How deep jobs may nest: a job at this depth that executes another gets a script error. Each
// level holds a script state and the native frames of its run on the job thread's stack.
inline constexpr size_t kMaxNestedJobs = 64;

// Runs the package of `length` bytes at `package` as a nested job: saves the run state, saves the
// renderer's font state, runs the package in a new script state, closes that state, and restores
// both. A job that ends without an error has its last commands flushed before the outer job goes
// on. Returns false with *error filled when the job failed (its check, a script error, a stop, or
// no memory for its state); nothing is flushed then. The package stays valid and unchanged for
// the call. Job thread, from a native function of the running script; raises nothing.
bool RunNestedJob(const uint8_t* package, size_t length, ScriptErrorRecord* error);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_JOB_NESTED_JOBS_H_
