// The `stopwatch` library: one stopwatch per script state, in milliseconds of the library clock.
//
// Its state is the global `_stopwatchinst`, a table of four 16-bit halves of two tick counts
// (timestartedhigh/low, timepausedhigh/low), so every count stays exact whatever the script does
// with numbers. The watch never stops: time() counts on during a pause, and resume() moves the
// start forward by the time since the last pause. start(), pause() and resume() return nothing;
// time() is 0 before the first start().
#ifndef VANTREL_ENGINE_LIBRARIES_STOPWATCH_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_STOPWATCH_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds pause, resume, start and time to the global table `stopwatch` (created if absent).
void RegisterStopwatchLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_STOPWATCH_LIBRARY_H_
