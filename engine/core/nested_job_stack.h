// The nested-job stack: for every level of nesting, what a package run replaces and the outer job
// needs back (the package lookup of the image players, the current script state, the logging
// socket and the transform stack).
//
// It is process-wide and guarded by the nested-job lock, which is held only while an entry is
// pushed or popped or the stack is walked, never while a script runs and never together with the
// report queue lock. A control thread may take it while it holds ScriptStateLock (job_state.h);
// the nested-job lock is never held while ScriptStateLock is taken, so the two cannot wait on
// each other.
#ifndef VANTREL_ENGINE_CORE_NESTED_JOB_STACK_H_
#define VANTREL_ENGINE_CORE_NESTED_JOB_STACK_H_

#include <cstddef>
#include <deque>

#include "engine/core/job_context.h"
#include "formats/package_reader.h"

struct lua_State;

namespace vantrel {

struct TcpConnection;

// What a package run replaces and the outer job needs back.
struct SavedRunState {
  PackageReader Package;
  lua_State* ScriptState = nullptr;
  TcpConnection* LoggingSocket = nullptr;
  // The package run empties the transform stack so that the nested job cannot pop what the outer
  // script pushed; the outer script's saved transforms come back with the rest.
  std::deque<TransformState> TransformStack;
};

// Pushes an entry (job thread).
void PushRunState(SavedRunState saved);

// Pops the newest entry (job thread); the stack must not be empty.
SavedRunState PopRunState();

// Empties the stack; every job start calls it. A stack left over from an earlier job could only
// name script states that are closed.
void ClearNestedJobs();

// The number of entries; for tests.
size_t NestedJobDepth();

// Calls visit for every saved script state, newest first, under the nested-job lock. visit must
// not take the nested-job lock or the report queue lock (installing a debug hook is what it is
// for). Safe from any thread.
void ForEachSavedScriptState(void (*visit)(lua_State*));

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_NESTED_JOB_STACK_H_
