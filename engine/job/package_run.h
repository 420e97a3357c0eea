// Running one job package in a script state: the directory walk, the two scripts and the framing
// points around them. Used by ExecuteScriptJob and by nested jobs.
#ifndef VANTREL_ENGINE_JOB_PACKAGE_RUN_H_
#define VANTREL_ENGINE_JOB_PACKAGE_RUN_H_

#include <cstddef>
#include <cstdint>

#include "engine/core/report_queue.h"

struct lua_State;

namespace vantrel {

// Runs the package of `length` bytes at `package` in L, a state built by BuildScriptState, on the
// job thread. The package is checked first; a package that fails the check runs nothing and
// leaves "[1,0]<what is wrong>" in *error. A script that fails to load or run leaves its error in
// *error; a stop, however the script ended, leaves "[1,0]Interrupted!". Returns whether the job completed: false after a failed check or a failed prologue
// script; true otherwise, also after an error in the job script. The package must stay valid and
// unchanged until the call returns.
bool RunJobPackage(const uint8_t* package, size_t length, lua_State* L, ScriptErrorRecord* error);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_JOB_PACKAGE_RUN_H_
