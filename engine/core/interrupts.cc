#include "engine/core/interrupts.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <unordered_set>

#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/nested_job_stack.h"
#include "engine/core/report_queue.h"
#include "engine/core/wakeup.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

namespace vantrel {
namespace {

// The count of 1 fires the hook before the next instruction. The line event is there as well
// because the count alone can be lost: the interpreter decrements the count of the running
// state without synchronisation, and a decrement that races with the install from a host thread
// can leave it below zero, where it never reaches zero again. A line event fires at the next
// line and at every backward jump.
constexpr int kStopHookMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT | LUA_MASKLINE;
constexpr int kRequestHookMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE;

// How long a native wait sleeps at most before it looks again by itself; every request wakes
// it at once, so this only bounds the cost of a lost wakeup.
constexpr uint32_t kLongestWaitMs = 100;

const char* const kInterlockPinNames[4] = {
    "Pin.Din.Interlock1", "Pin.Din.Interlock2", "Pin.Din.Interlock3", "Pin.Din.Interlock4"};

// What the control threads share with the job thread besides JobContext and JobState. Changed
// under ScriptStateLock; the two pending flags are also read without it by native waits.
struct Control {
  // Every coroutine thread of every script state alive. The interpreter's hooks are per thread,
  // so a request must reach each of them, suspended ones included.
  std::unordered_set<lua_State*> threads;
  // ExecuteScriptJob has begun and not yet returned.
  bool job_begun = false;
  // A pause or interlock that the job thread has not acted on yet. The hook goes on every
  // thread; the first to run it takes the request, the others find nothing and take themselves
  // off.
  std::atomic<bool> pause_pending{false};
  std::atomic<bool> interlock_pending{false};
};

Control& GetControl() {
  // Never destroyed: host threads may still signal through it while the library unloads.
  static Control* control = new Control();
  return *control;
}

// Why the current job was stopped by itself: a device fault's text, empty for none. Job thread
// only: the transfer writes it, the package run reads it, the job's start clears it.
char device_fault[192] = {};

// The interlock handler is running (job thread only). An interlock that comes meanwhile waits
// for it to return instead of running it again inside itself.
bool handler_running = false;

void ControlHook(lua_State* L, lua_Debug*);

// Puts the hook on every thread that a request must reach. The caller holds ScriptStateLock,
// which keeps the states from being closed meanwhile.
void InstallEverywhere(int mask, int count) {
  if (lua_State* L = CurrentScriptState()) lua_sethook(L, ControlHook, mask, count);
  for (lua_State* thread : GetControl().threads) lua_sethook(thread, ControlHook, mask, count);
}

void InstallStopHook(lua_State* L) { lua_sethook(L, ControlHook, kStopHookMask, 1); }

enum class Request { kNone, kStop, kPause, kInterlock };

// The request for the job thread to act on at a hook on L. With none left, the hook comes off L;
// an interlock waiting for the running handler keeps it on, to run once the handler returns.
Request TakeRequest(lua_State* L) {
  Control& control = GetControl();
  ScopedLock lock(ScriptStateLock());
  if (StopIsRequested()) return Request::kStop;
  if (control.pause_pending.exchange(false)) return Request::kPause;
  if (!handler_running && control.interlock_pending.exchange(false)) return Request::kInterlock;
  if (!control.interlock_pending.load()) lua_sethook(L, nullptr, 0, 0);
  return Request::kNone;
}

// The pause itself: holds the job thread until the pause is lifted (resume, stop, interlock) or
// the job is no longer current.
void HoldWhilePaused() {
  PostReport("Job paused.");
  JobState& job = GetJobState();
  for (;;) {
    uint64_t seen = WakeupCount();
    if (!job.PauseRequested.load(std::memory_order_acquire)) break;
    if (CurrentScriptState() == nullptr) return;
    WaitForWakeup(seen, kLongestWaitMs);
  }
  if (CurrentScriptState() != nullptr && !StopIsRequested()) PostReport("Job resumed.");
}

// Calls the script's handler with the pin name. It is script code called from a hook: hooks are
// allowed for it, so that a stop or pause reaches it.
void RunInterlockHandler(lua_State* L) {
  lua_getglobal(L, "_interlockhandlerfunction");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  const char* pin = GetJobState().InterlockPinName.load(std::memory_order_acquire);
  lua_pushstring(L, pin != nullptr ? pin : "");
  handler_running = true;
  int allowed = luaL_allowhooks(L, 1);
  int status = lua_pcall(L, 1, 0, 0);
  handler_running = false;
  if (status != 0) {
    // The handler's error ends the script like any other; hooks stay allowed for whatever
    // message handler sees it.
    if (StopIsRequested()) RaiseInterrupted(L);
    lua_error(L);
  }
  luaL_allowhooks(L, allowed);
}

// Acts on every request there is, on the job thread, with L the running thread.
void ActOnRequests(lua_State* L) {
  for (;;) {
    switch (TakeRequest(L)) {
      case Request::kNone: return;
      case Request::kStop: RaiseInterrupted(L); return;
      case Request::kPause: HoldWhilePaused(); break;
      case Request::kInterlock: RunInterlockHandler(L); break;
    }
  }
}

void ControlHook(lua_State* L, lua_Debug*) {
  if (CurrentScriptState() == nullptr) {
    // No job is current: a state of no job (or a job's closing) has nothing to act on.
    ScopedLock lock(ScriptStateLock());
    lua_sethook(L, nullptr, 0, 0);
    return;
  }
  ActOnRequests(L);
}

void ThreadOpened(lua_State* thread) {
  ScopedLock lock(ScriptStateLock());
  try {
    GetControl().threads.insert(thread);
  } catch (const std::bad_alloc&) {
    // Not watched, the thread still inherited its creator's hook; the stop below holds for it.
  }
  // The new thread has its creator's hook; a stop in force goes on it whatever that was.
  if (StopIsRequested()) InstallStopHook(thread);
}

void ThreadFreed(lua_State* thread) {
  ScopedLock lock(ScriptStateLock());
  GetControl().threads.erase(thread);
}

}  // namespace

void ActOnControlRequests(lua_State* L) {
  if (ControlRequestPending()) ActOnRequests(L);
}

int RaiseInterrupted(lua_State* L) {
  // A plain string: the position of wherever the script happened to be is of no use to the host.
  lua_pushliteral(L, "Interrupted!");
  return luaL_errorpasthandler(L);
}

bool StopIsRequested() { return GetJobContext().StopRequested.load(std::memory_order_acquire); }

bool ControlRequestPending() {
  Control& control = GetControl();
  // An interlock that waits for the running handler is not for the waits inside that handler.
  return StopIsRequested() || control.pause_pending.load(std::memory_order_acquire) ||
         (!handler_running && control.interlock_pending.load(std::memory_order_acquire));
}

void WaitWhilePaused() {
  Control& control = GetControl();
  if (!control.pause_pending.load(std::memory_order_acquire)) return;
  {
    ScopedLock lock(ScriptStateLock());
    if (CurrentScriptState() == nullptr || !control.pause_pending.exchange(false)) return;
  }
  HoldWhilePaused();
}

void BeginJob() {
  device_fault[0] = '\0';
  Control& control = GetControl();
  ScopedLock lock(ScriptStateLock());
  control.job_begun = true;
  GetJobContext().StopRequested.store(false, std::memory_order_release);
  GetJobState().PauseRequested.store(false, std::memory_order_release);
  control.pause_pending.store(false, std::memory_order_release);
  control.interlock_pending.store(false, std::memory_order_release);
}

void EndJob() {
  ScopedLock lock(ScriptStateLock());
  GetControl().job_begun = false;
}

void MakeScriptStateCurrent(lua_State* L) {
  Control& control = GetControl();
  ScopedLock lock(ScriptStateLock());
  GetJobState().CurrentScriptState.store(L, std::memory_order_release);
  if (L == nullptr) return;
  if (StopIsRequested()) {
    InstallStopHook(L);
  } else if (control.pause_pending.load() || control.interlock_pending.load()) {
    lua_sethook(L, ControlHook, kRequestHookMask, 0);
  }
}

void ReleaseScriptState() {
  ScopedLock lock(ScriptStateLock());
  GetJobState().CurrentScriptState.store(nullptr, std::memory_order_release);
  GetJobState().PauseRequested.store(false, std::memory_order_release);
  GetControl().pause_pending.store(false, std::memory_order_release);
}

void WatchScriptThreads() { luaL_setthreadwatchers(ThreadOpened, ThreadFreed); }

void RequestStop() {
  {
    ScopedLock lock(ScriptStateLock());
    // The hooks go in before the flag: native code that sees the flag ends early and returns to
    // the script, which must then meet the hook rather than run on to its end. A hook that fires
    // in between waits for this lock and then finds the flag.
    InstallEverywhere(kStopHookMask, 1);
    // The outer jobs of a nested job stop too, each at its own next step once it runs again. The
    // nested-job lock is taken inside ScriptStateLock here and never the other way round.
    ForEachSavedScriptState(InstallStopHook);
    GetJobContext().StopRequested.store(true, std::memory_order_release);
    GetJobState().PauseRequested.store(false, std::memory_order_release);
    GetControl().pause_pending.store(false, std::memory_order_release);
  }
  Wake();
}

void RequestStopForDeviceFault(const char* text) {
  if (StopIsRequested()) return;
  std::snprintf(device_fault, sizeof device_fault, "%s", text);
  RequestStop();
}

const char* StopText() { return device_fault[0] != '\0' ? device_fault : "Interrupted!"; }

void RequestPause() {
  Control& control = GetControl();
  {
    ScopedLock lock(ScriptStateLock());
    JobState& job = GetJobState();
    if (job.PauseRequested.load(std::memory_order_acquire) || StopIsRequested()) return;
    job.PauseRequested.store(true, std::memory_order_release);
    // With no job at all the flag is all there is; the next job forgets it when it begins.
    if (!control.job_begun) return;
    control.pause_pending.store(true, std::memory_order_release);
    InstallEverywhere(kRequestHookMask, 0);
  }
  // A native wait holds the pause as soon as it wakes.
  Wake();
}

void RequestResume() {
  GetJobState().PauseRequested.store(false, std::memory_order_release);
  Wake();
}

void SignalInterlock(uint32_t mask) {
  {
    ScopedLock lock(ScriptStateLock());
    JobState& job = GetJobState();
    for (int bit = 0; bit < 4; ++bit) {
      if (mask & (1u << bit)) {
        job.InterlockPinName.store(kInterlockPinNames[bit], std::memory_order_release);
        break;
      }
    }
    // After a stop the stop's hook stays and the handler does not run.
    if (CurrentScriptState() != nullptr && !StopIsRequested()) {
      GetControl().interlock_pending.store(true, std::memory_order_release);
      InstallEverywhere(kRequestHookMask, 0);
    }
    job.PauseRequested.store(false, std::memory_order_release);
  }
  Wake();
}

}  // namespace vantrel
