/*
** Additions of this project to the Lua 5.1 auxiliary library. They live in a file of the
** project's own so that Lua's sources carry only the case-insensitive key patch.
*/
#ifndef VANTREL_LUA_LVANTREL_H
#define VANTREL_LUA_LVANTREL_H

#ifdef __cplusplus
#include "lua.hpp"
extern "C" {
#else
#include "lua.h"
#include "lauxlib.h"
#endif

/*
** Argument check for a boolean: raises the standard "bad argument" error unless argument
** narg is a boolean (nil and numbers are not accepted), and returns it as 0 or 1.
*/
LUALIB_API int luaL_checkboolean(lua_State *L, int narg);

/*
** Argument check for count numbers from argument first (at least 1) on, into out[0] to
** out[count - 1]: the same as luaL_checknumber on each in turn (numeric strings are converted,
** anything else raises its "bad argument" error), with a number argument read straight from the
** stack. For native functions on a per-call path, where the API calls of the plain check add up.
*/
LUALIB_API void luaL_checknumbers(lua_State *L, int first, int count, lua_Number *out);

/*
** Arguments of a native function that takes exactly count numbers: 0 when it was called with
** another number of arguments (nothing is read), else the arguments are checked as
** luaL_checknumbers checks them, stored in out[0] to out[count - 1] rounded to single
** precision, and 1 is returned. One call for the count and the values on a per-call path.
*/
LUALIB_API int luaL_checkfloatargs(lua_State *L, int count, float *out);

/*
** The control of a running script from the host. A stop must end the script wherever it runs:
** in coroutines, whose hooks are their own, inside hooks, where the interpreter allows no other
** hook, and past message handlers, which may run with hooks disabled.
*/

/*
** Watchers of coroutine threads: opened is called when L makes the thread L1, freed just before
** L1 is released. One pair for the process; null for none. Both run on the thread that runs L.
*/
typedef void (*luaL_ThreadWatcher) (lua_State *L1);
LUALIB_API void luaL_setthreadwatchers(luaL_ThreadWatcher opened, luaL_ThreadWatcher freed);

/*
** Raises the value on top of the stack as an error that no message handler sees: the innermost
** protected call receives it as it is. Such a handler would otherwise run with hooks disabled
** when the error comes from a hook, out of reach of any later stop.
*/
LUALIB_API int luaL_errorpasthandler(lua_State *L);

/*
** Allows (1) or disallows (0) debug hooks on L. A hook that calls script code allows them for
** that call, so that a stop or pause reaches it like any other script code, and disallows them
** again before it returns (the interpreter expects them off while its hook runs). An error that
** unwinds past the hook leaves that to the protected call that catches it. Returns the old value.
*/
LUALIB_API int luaL_allowhooks(lua_State *L, int allow);

/*
** Extension entry point called once per script state. It installs nothing and returns 0
** (no results); it exists so that the state is built the same way as on the controller.
*/
LUALIB_API int luaopen_InternalsForVantrel(lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
