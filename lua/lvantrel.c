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

/* The plain check from argument first + i on; out of line, so that the loop over numbers
** needs no registers saved. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static void checkremainingnumbers (lua_State *L, int first, int i, int count,
                                   lua_Number *out) {
  for (; i < count; i++)
    out[i] = luaL_checknumber(L, first + i);
}

LUALIB_API void luaL_checknumbers(lua_State *L, int first, int count, lua_Number *out) {
  const TValue *o = L->base + (first - 1);
  int i = 0;
  /* Numbers are copied without a call; from the first other argument on, the plain check
  ** takes over, with its conversions and its error. */
  for (; i < count && o + i < L->top && ttisnumber(o + i); i++)
    out[i] = nvalue(o + i);
  if (i < count)
    checkremainingnumbers(L, first, i, count, out);
}

LUALIB_API int luaopen_InternalsForVantrel(lua_State *L) {
  (void)L;
  return 0;
}
