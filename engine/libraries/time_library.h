// Time and system information for job scripts: the global functions `sleep` and `datetime`, and
// `system.devicetype`. The stopwatch is in stopwatch_library.h.
#ifndef VANTREL_ENGINE_LIBRARIES_TIME_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_TIME_LIBRARY_H_

struct lua_State;

namespace vantrel {

// sleep (ms): sends what the script has drawn, then waits ms milliseconds (truncated; nothing
// for 0 or less) in steps of at most 100 ms. After each step a hooked state runs its hook, so
// that a stop or pause requested meanwhile takes effect; a stop ends the sleep with the stop's
// "Interrupted!" error even where the hook does not reach (a coroutine).
int SleepFunction(lua_State* L);

// datetime (format): the format with its date and time tokens expanded (token_expansion.h);
// global variables are not substituted.
int DateTimeFunction(lua_State* L);

// system.devicetype (): the controller's type, "QV5810".
int DeviceTypeFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_TIME_LIBRARY_H_
