// Nested jobs: a job package run inside a running script, in a script state of its own, while the
// outer job's run state waits on the nested-job stack.
//
// The stack holds, for every level of nesting, what a package run replaces and the outer job
// needs back: the package lookup of the image players, the current script state, the logging
// socket and the transform stack. It is process-wide and guarded by the nested-job lock, which is
// held only while an entry is pushed or popped or the stack is walked, never while a script runs
// and never together with the report queue lock. A control thread may take it while it holds
// ScriptStateLock (job_state.h); the nested-job lock is never held while ScriptStateLock is
// taken, so the two cannot wait on each other.
#ifndef VANTREL_ENGINE_EXTENSIONS_NESTED_JOBS_H_
#define VANTREL_ENGINE_EXTENSIONS_NESTED_JOBS_H_

#include <cstddef>
#include <cstdint>

#include "engine/runtime/report_queue.h"

struct lua_State;

namespace vantrel {

// Pushes the current run state (job thread, while a package runs).
void SaveRunState();

// Pops the newest entry and makes it current again: the package lookup, the transform stack and
// the logging socket come back, the saved script state becomes the current one (with the hook of
// a stop or pause requested since) and the job counts as running again. Job thread; the stack
// must not be empty.
void RestoreRunState();

// Empties the stack; every job start calls it. A stack left over from an earlier job could only
// name script states that are closed.
void ClearNestedJobs();

// The number of entries; for tests.
size_t NestedJobDepth();

// Calls visit for every saved script state, newest first, under the nested-job lock. visit must
// not take the nested-job lock or the report queue lock (installing a debug hook is what it is
// for). Safe from any thread.
void ForEachSavedScriptState(void (*visit)(lua_State*));

// Runs the package of `length` bytes at `package` as a nested job: saves the run state, saves the
// renderer's font state, runs the package in a new script state, closes that state, and restores
// both. A job that ends without an error has its last commands flushed before the outer job goes
// on. Returns false with *error filled when the job failed (its check, a script error, a stop, or
// no memory for its state); nothing is flushed then. The package stays valid and unchanged for
// the call. Job thread, from a native function of the running script; raises nothing.
bool RunNestedJob(const uint8_t* package, size_t length, ScriptErrorRecord* error);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_NESTED_JOBS_H_
