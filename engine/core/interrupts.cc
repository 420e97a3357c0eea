#include "engine/core/interrupts.h"

#include <atomic>

#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/nested_job_stack.h"
#include "engine/core/report_queue.h"
#include "lua.hpp"
#include "platform/ticks.h"

namespace vantrel {
namespace {

// The count of 1 fires the stop hook before the next instruction. The line event is there as
// well because the count alone can be lost: the interpreter decrements the count of the running
// state without synchronisation, and a decrement that races with the install from a host thread
// can leave it below zero, where it never reaches zero again. A loop without calls would then
// never stop. A line event fires at the next line and at every backward jump.
constexpr int kStopHookMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT | LUA_MASKLINE;
constexpr int kPauseHookMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE;

const char* const kInterlockPinNames[4] = {
    "Pin.Din.Interlock1", "Pin.Din.Interlock2", "Pin.Din.Interlock3", "Pin.Din.Interlock4"};

int EmptyFunction(lua_State*) { return 0; }

// Set, with release order, after every hook that a control thread installs. The job thread reads
// it with acquire order before it looks at the hook fields of its state inside a native wait, so
// that look is ordered after the install instead of racing with it.
std::atomic<bool> hook_pending{false};

// A hook takes itself off when it runs. A control thread may have installed another hook between
// the interpreter calling this one and now (a stop during an interlock, say); that one stays.
void RemoveHookIfStill(lua_State* L, lua_Hook self) {
  ScopedLock lock(ScriptStateLock());
  if (lua_gethook(L) == self) {
    lua_sethook(L, nullptr, 0, 0);
    hook_pending.store(false, std::memory_order_release);
  }
}

void StopHook(lua_State* L, lua_Debug*) {
  if (CurrentScriptState() == nullptr) return;
  RemoveHookIfStill(L, StopHook);
  // A plain string: the position of wherever the script happened to be is of no use to the host.
  lua_pushliteral(L, "Interrupted!");
  lua_error(L);
}

void PauseHook(lua_State* L, lua_Debug*) {
  if (CurrentScriptState() == nullptr) return;
  RemoveHookIfStill(L, PauseHook);
  PostReport("Job paused.");
  JobState& job = GetJobState();
  while (job.PauseRequested.load(std::memory_order_acquire)) {
    if (CurrentScriptState() == nullptr) return;
    YieldProcessor();
  }
  if (CurrentScriptState() != nullptr &&
      !GetJobContext().StopRequested.load(std::memory_order_acquire)) {
    PostReport("Job resumed.");
  }
}

void InterlockHook(lua_State* L, lua_Debug*) {
  RemoveHookIfStill(L, InterlockHook);
  // A stop that came after the interlock wins: its hook is installed and ends the script.
  if (GetJobContext().StopRequested.load(std::memory_order_acquire)) return;
  lua_getglobal(L, "_interlockhandlerfunction");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  const char* pin = GetJobState().InterlockPinName.load(std::memory_order_acquire);
  lua_pushstring(L, pin != nullptr ? pin : "");
  lua_call(L, 1, 0);
}

// Replaces whatever hook the current script state has. The caller holds ScriptStateLock, which
// keeps the state from being closed between reading the pointer and installing the hook.
void InstallOnCurrentState(lua_Hook hook, int mask, int count) {
  lua_State* L = CurrentScriptState();
  if (L == nullptr) return;
  // One call replaces every field of the old hook.
  lua_sethook(L, hook, mask, count);
  hook_pending.store(true, std::memory_order_release);
}

}  // namespace

void CallHookTrigger(lua_State* L) {
  lua_pushcfunction(L, EmptyFunction);
  lua_call(L, 0, 0);
}

void CallHookTriggerIfHooked(lua_State* L) {
  if (hook_pending.load(std::memory_order_acquire) && lua_gethook(L) != nullptr) {
    CallHookTrigger(L);
  }
}

void WaitWhilePaused() {
  JobState& job = GetJobState();
  if (!job.PauseRequested.load(std::memory_order_acquire)) return;
  lua_State* L = CurrentScriptState();
  if (L == nullptr) return;
  // The control thread raises the flag before it installs the pause hook; the block must not go
  // out in between, so the send waits for the install (or for the pause to be lifted).
  while (!hook_pending.load(std::memory_order_acquire) &&
         job.PauseRequested.load(std::memory_order_acquire)) {
    YieldProcessor();
  }
  CallHookTrigger(L);
}

void MakeScriptStateCurrent(lua_State* L) {
  ScopedLock lock(ScriptStateLock());
  GetJobState().CurrentScriptState.store(L, std::memory_order_release);
  if (GetJobContext().StopRequested.load(std::memory_order_acquire)) {
    InstallOnCurrentState(StopHook, kStopHookMask, 1);
  } else if (GetJobState().PauseRequested.load(std::memory_order_acquire)) {
    InstallOnCurrentState(PauseHook, kPauseHookMask, 0);
  }
}

void RequestStop() {
  ScopedLock lock(ScriptStateLock());
  // The hook goes in before the flag: native waits that see the flag stop waiting and return to
  // the script, which must then meet the hook rather than run on until a late install.
  InstallOnCurrentState(StopHook, kStopHookMask, 1);
  GetJobContext().StopRequested.store(true, std::memory_order_release);
  GetJobState().PauseRequested.store(false, std::memory_order_release);
  // The outer jobs of a nested job stop too, each at its own next step once it runs again. The
  // nested-job lock is taken inside ScriptStateLock here and never the other way round.
  ForEachSavedScriptState(
      [](lua_State* saved) { lua_sethook(saved, StopHook, kStopHookMask, 1); });
  hook_pending.store(true, std::memory_order_release);
}

void RequestPause() {
  ScopedLock lock(ScriptStateLock());
  JobState& job = GetJobState();
  if (job.PauseRequested.load(std::memory_order_acquire)) return;
  if (GetJobContext().StopRequested.load(std::memory_order_acquire)) return;
  job.PauseRequested.store(true, std::memory_order_release);
  InstallOnCurrentState(PauseHook, kPauseHookMask, 0);
}

void RequestResume() { GetJobState().PauseRequested.store(false, std::memory_order_release); }

void SignalInterlock(uint32_t mask) {
  ScopedLock lock(ScriptStateLock());
  JobState& job = GetJobState();
  for (int bit = 0; bit < 4; ++bit) {
    if (mask & (1u << bit)) {
      job.InterlockPinName.store(kInterlockPinNames[bit], std::memory_order_release);
      break;
    }
  }
  if (!GetJobContext().StopRequested.load(std::memory_order_acquire)) {
    InstallOnCurrentState(InterlockHook, kPauseHookMask, 0);
  }
  job.PauseRequested.store(false, std::memory_order_release);
}

}  // namespace vantrel
