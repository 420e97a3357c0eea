/*
** Additions of this project to the Lua 5.1 auxiliary library.
*/
#include "lua/lvantrel.h"

LUALIB_API int luaL_checkboolean(lua_State *L, int narg) {
  if (lua_type(L, narg) != LUA_TBOOLEAN)
    luaL_typerror(L, narg, lua_typename(L, LUA_TBOOLEAN));
  return lua_toboolean(L, narg);
}

LUALIB_API int luaopen_InternalsForVantrel(lua_State *L) {
  (void)L;
  return 0;
}
