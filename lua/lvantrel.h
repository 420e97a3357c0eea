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
** Extension entry point called once per script state. It installs nothing and returns 0
** (no results); it exists so that the state is built the same way as on the controller.
*/
LUALIB_API int luaopen_InternalsForVantrel(lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
