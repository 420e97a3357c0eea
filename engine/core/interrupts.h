// Stop, pause, resume and interlocks. The host's control threads never touch a running script
// state directly: they set flags in JobContext and JobState and install a debug hook on every
// thread of the job's script states (the main states and all their coroutines), and the job
// thread acts on them at the script's next step, or where long-running native code calls
// ActOnControlRequests below.
//
// A stop cannot be caught. Once it is requested the hook stays on every thread and raises
// "Interrupted!" at every step, past any message handler, so a pcall that catches it only hands
// it to the next instruction of its caller, which raises it again; a coroutine that is resumed
// raises it at once.
//
// Raising functions here use Lua's longjmp: call them with no C++ object that needs destruction
// alive in the calling frames, and only on the job thread while a script of that state runs
// inside a protected call.
#ifndef VANTREL_ENGINE_CORE_INTERRUPTS_H_
#define VANTREL_ENGINE_CORE_INTERRUPTS_H_

#include <cstdint>

struct lua_State;

namespace vantrel {

// The point where native code that may run long (a wait, a loop whose length a script or a file
// decides) lets control requests act, with L the running thread of the calling native function:
// a stop raises "Interrupted!", a pending pause holds here until it is lifted, and a pending
// interlock runs the script's handler (which may raise). Cheap when nothing is pending.
void ActOnControlRequests(lua_State* L);

// Raises "Interrupted!" past any message handler.
int RaiseInterrupted(lua_State* L);

// Whether a stop is in force. Native loops deep in C++, where nothing may be raised, end early
// when it is and leave the raise to ActOnControlRequests at a safe point.
bool StopIsRequested();

// Whether a stop, pause or interlock waits for the job thread to act on it. A native wait reads
// WakeupCount() (wakeup.h), then this, and sleeps only when it is false: every request is set
// before it wakes the waiters, so none is missed.
bool ControlRequestPending();

// The send sequence's pause point, for code that holds no running thread: while a pause is
// pending and a job is current, holds the job thread until it is resumed or stopped.
void WaitWhilePaused();

// The ends of ExecuteScriptJob. BeginJob forgets a stop or pause that came while no job ran;
// from then on a request waits for the job's script state if none is current yet.
void BeginJob();
void EndJob();

// Makes L the current script state (the package run calls it before its scripts start, and the
// nested-job stack when it gives the outer job back its state). A request that came while no
// state was current could install no hook; it is installed on L now.
void MakeScriptStateCurrent(lua_State* L);

// The end of a package run: no state is current and the pause is lifted.
void ReleaseScriptState();

// Installs the watchers that keep every coroutine of every script state reachable for the
// control requests. BuildScriptState calls it; once per process is enough.
void WatchScriptThreads();

// A transfer to the device failed (text says how, in the device link's words): the job ends as
// at a stop, so nothing more is sent and the end of the job is not framed, but with `text` as
// its script error in place of "Interrupted!". A stop already in force keeps its own text. Job
// thread only.
void RequestStopForDeviceFault(const char* text);

// The script error of a job that a stop ended: the device fault's text, or "Interrupted!". Job
// thread only.
const char* StopText();

// The control operations behind the exports StopScriptJob, PauseScriptJob, ResumeScriptJob and
// OnFpgaException. Safe from any thread.
void RequestStop();
void RequestPause();
void RequestResume();
void SignalInterlock(uint32_t mask);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_INTERRUPTS_H_
