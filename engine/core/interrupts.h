// Stop, pause, resume and interlocks. The host's control threads never touch a running script
// state directly: they set flags in JobContext and JobState and install debug hooks on the
// current script state, and the job thread acts on them at the script's next step, or where
// long-running native code calls the hook trigger below.
//
// The hook trigger may raise a script error ("Interrupted!" from the stop hook, or whatever the
// script's interlock handler raises). Lua raises errors with longjmp, so a caller must call it
// with no C++ object that needs destruction alive in its frames, and only on the job thread while
// a script of that state runs inside a protected call.
#ifndef VANTREL_ENGINE_CORE_INTERRUPTS_H_
#define VANTREL_ENGINE_CORE_INTERRUPTS_H_

#include <cstdint>

struct lua_State;

namespace vantrel {

// Calls an empty native function through L with an unprotected call; the call event runs any hook
// that a control thread installed on L.
void CallHookTrigger(lua_State* L);

// CallHookTrigger(L) when L has a debug hook installed; nothing otherwise.
void CallHookTriggerIfHooked(lua_State* L);

// The send sequence's pause point: when the pause flag is set and a script state is current,
// fires the pause hook, which holds the job thread until the job is resumed or stopped.
void WaitWhilePaused();

// Makes L the current script state (the package run calls it before its scripts start). A stop
// or pause requested while no state was current could install no hook; it is installed on L now,
// so that the request is not lost.
void MakeScriptStateCurrent(lua_State* L);

// The control operations behind the exports StopScriptJob, PauseScriptJob, ResumeScriptJob and
// OnFpgaException. Safe from any thread.
void RequestStop();
void RequestPause();
void RequestResume();
void SignalInterlock(uint32_t mask);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_INTERRUPTS_H_
