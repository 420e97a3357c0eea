/*
 * Keeps what outer jobs need back in one process-wide vector used as a stack, newest entry at the
 * back. Each operation holds the same lock until it returns, so a walk on another thread never
 * meets a half-made push or pop.
 */
#include "engine/core/nested_job_stack.h"

#include <utility>
#include <vector>

#include "platform/lock.h"

namespace vantrel {
namespace {

struct NestedJobStack {
  CriticalSection Lock;
  std::vector<SavedRunState> Entries;
};

NestedJobStack& Stack() {
  // Never destroyed: a host thread's stop request may walk it while the library unloads.
  static NestedJobStack* stack = new NestedJobStack();
  return *stack;
}

}  // namespace

void PushRunState(SavedRunState saved) {
  NestedJobStack& stack = Stack();
  ScopedLock lock(stack.Lock);
  stack.Entries.push_back(std::move(saved));
}

SavedRunState PopRunState() {
  NestedJobStack& stack = Stack();
  ScopedLock lock(stack.Lock);
  // Moved out first, because pop_back destroys the entry.
  SavedRunState saved = std::move(stack.Entries.back());
  stack.Entries.pop_back();
  return saved;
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
  // Entries pushed as A, B, C are visited C, B, A; one saved with no current script is skipped.
  for (auto entry = stack.Entries.rbegin(); entry != stack.Entries.rend(); ++entry) {
    if (entry->ScriptState != nullptr) visit(entry->ScriptState);
  }
}

}  // namespace vantrel
