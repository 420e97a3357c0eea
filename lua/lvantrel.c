/*
** Additions of this project to the Lua 5.1 auxiliary library.
*/
#include "lua/lvantrel.h"

#include "lobject.h"
#include "lstate.h"

LUALIB_API int luaL_checkboolean(lua_State *L, int narg) {
  if (lua_type(L, narg) != LUA_TBOOLEAN)
    luaL_typerror(L, narg, lua_typename(L, LUA_TBOOLEAN));
  return lua_toboolean(L, narg);
}

LUALIB_API void luaL_checknumbers(lua_State *L, int first, int count, lua_Number *out) {
  /* The plain check moves neither the stack nor its top, so both are read once. */
  const TValue *o = L->base + (first - 1);
  const TValue *top = L->top;
  int i;
  for (i = 0; i < count; i++, o++)
    out[i] = (o < top && ttisnumber(o)) ? nvalue(o) : luaL_checknumber(L, first + i);
}

LUALIB_API int luaopen_InternalsForVantrel(lua_State *L) {
  (void)L;
  return 0;
}
