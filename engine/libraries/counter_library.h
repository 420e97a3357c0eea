// The `counter` library: serial numbers that never repeat, from counters kept in files on
// controller paths (counter_store.h).
//
//   counter.next(path [, start [, step [, wrap]]])  gives the counter's next number
//   counter.peek(path [, start [, step [, wrap]]])  the number next would give, changing nothing
//
// start (default 1) is the first number of a new counter, step (default 1, not 0) the step to
// the next; with wrap, the number after wrap is start again. nil takes the default. A counter
// file's lock makes next atomic across jobs and processes, and its replacement crash-safe.
//
// In a dry run (dry_run.h) next writes nothing: it gives the number that it would give, and the
// job's later calls count on from it in the script state, so a trial shows the numbers a real
// run would mark while the file keeps its own.
#ifndef VANTREL_ENGINE_LIBRARIES_COUNTER_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_COUNTER_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Registers the global table `counter` with next and peek.
void RegisterCounterLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_COUNTER_LIBRARY_H_
