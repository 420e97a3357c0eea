#include "engine/extensions/nested_jobs.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "engine/libraries/logging_socket.h"
#include "engine/runtime/interrupts.h"
#include "engine/runtime/job_context.h"
#include "engine/runtime/job_fonts.h"
#include "engine/runtime/job_state.h"
#include "engine/runtime/package_reader.h"
#include "engine/runtime/package_run.h"
#include "engine/runtime/script_state.h"
#include "engine/stream/command_stream.h"
#include "lua.hpp"
#include "platform/lock.h"

namespace vantrel {
namespace {

// What a package run replaces and the outer job needs back.
struct SavedRunState {
  PackageReader Package;
  lua_State* ScriptState = nullptr;
  TcpConnection* LoggingSocket = nullptr;
  // The package run empties the transform stack so that the nested job cannot pop what the outer
  // script pushed; the outer script's saved transforms come back with the rest.
  std::deque<TransformState> TransformStack;
};

struct NestedJobStack {
  CriticalSection Lock;
  std::vector<SavedRunState> Entries;
};

NestedJobStack& Stack() {
  // Never destroyed: a host thread's stop request may walk it while the library unloads.
  static NestedJobStack* stack = new NestedJobStack();
  return *stack;
}

void RecordError(const char* text, ScriptErrorRecord* error) {
  std::snprintf(error->Line, sizeof(error->Line), "0");
  size_t size = std::strlen(text) + 6;
  error->Message.reset(new char[size]);
  std::snprintf(error->Message.get(), size, "[1,0]%s", text);
  error->Present = true;
}

}  // namespace

void SaveRunState() {
  JobContext& context = GetJobContext();
  JobState& job = GetJobState();
  SavedRunState saved{job.Package, CurrentScriptState(), LoggingSocket(),
                      std::move(context.TransformStack)};
  context.TransformStack.clear();
  NestedJobStack& stack = Stack();
  ScopedLock lock(stack.Lock);
  stack.Entries.push_back(std::move(saved));
}

void RestoreRunState() {
  NestedJobStack& stack = Stack();
  SavedRunState saved;
  {
    ScopedLock lock(stack.Lock);
    saved = std::move(stack.Entries.back());
    stack.Entries.pop_back();
  }
  JobContext& context = GetJobContext();
  GetJobState().Package = saved.Package;
  context.TransformStack = std::move(saved.TransformStack);
  SetLoggingSocket(saved.LoggingSocket);
  // Between the pop and this call a stop finds the state neither current nor saved; the stop
  // flag is set before the stop request lets go of ScriptStateLock, so the hook is installed here.
  MakeScriptStateCurrent(saved.ScriptState);
  // The nested run cleared the flag at its end, but the outer job runs on.
  context.JobRunning.store(true, std::memory_order_release);
}

void ClearNestedJobs() {
  NestedJobStack& stack = Stack();
  ScopedLock lock(stack.Lock);
  stack.Entries.clear();
}

size_t NestedJobDepth() {
  NestedJobStack& stack = Stack();
  ScopedLock lock(stack.Lock);
  return stack.Entries.size();
}

void ForEachSavedScriptState(void (*visit)(lua_State*)) {
  NestedJobStack& stack = Stack();
  ScopedLock lock(stack.Lock);
  for (auto entry = stack.Entries.rbegin(); entry != stack.Entries.rend(); ++entry) {
    if (entry->ScriptState != nullptr) visit(entry->ScriptState);
  }
}

bool RunNestedJob(const uint8_t* package, size_t length, ScriptErrorRecord* error) {
  SaveRunState();
  SaveFontState();
  lua_State* L = BuildScriptState();
  if (L == nullptr) {
    RecordError("Not enough memory for the script state", error);
  } else {
    RunJobPackage(package, length, L, error);
    lua_close(L);
  }
  if (!error->Present) {
    // Sent while the nested run state is current: the outer job's logging socket is not to
    // receive the nested job's tail. No script state is current, so the pause point raises
    // nothing here.
    GetCommandStream().Flush();
  }
  RestoreFontState();
  RestoreRunState();
  return !error->Present;
}

}  // namespace vantrel
