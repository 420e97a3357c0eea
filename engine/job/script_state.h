// The script state of one job: a fresh Lua state holding the system's whole script vocabulary.
#ifndef VANTREL_ENGINE_JOB_SCRIPT_STATE_H_
#define VANTREL_ENGINE_JOB_SCRIPT_STATE_H_

struct lua_State;

namespace vantrel {

// A new script state, ready to load the job's scripts. The caller closes it with lua_close when
// the job is over; closing runs the finalisers of every script object.
lua_State* BuildScriptState();

}  // namespace vantrel

#endif  // VANTREL_ENGINE_JOB_SCRIPT_STATE_H_
