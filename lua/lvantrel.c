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

/* The plain check of luaL_checkfloatargs from argument i + 1 on; out of line, as above. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static int checkremainingfloats (lua_State *L, int i, int count, float *out) {
  for (; i < count; i++)
    out[i] = (float)luaL_checknumber(L, 1 + i);
  return 1;
}

LUALIB_API int luaL_checkfloatargs(lua_State *L, int count, float *out) {
  const TValue *o = L->base;
  int i;
  if (L->top - o != count) return 0;
  /* Four, the count of image.line, without the loop. */
  if (count == 4) {
    if (!ttisnumber(o) || !ttisnumber(o + 1) || !ttisnumber(o + 2) || !ttisnumber(o + 3))
      return checkremainingfloats(L, 0, 4, out);
    out[0] = (float)nvalue(o);
    out[1] = (float)nvalue(o + 1);
    out[2] = (float)nvalue(o + 2);
    out[3] = (float)nvalue(o + 3);
    return 1;
  }
  for (i = 0; i < count; i++) {
    if (!ttisnumber(o + i)) return checkremainingfloats(L, i, count, out);
    out[i] = (float)nvalue(o + i);
  }
  return 1;
}

LUALIB_API int luaopen_InternalsForVantrel(lua_State *L) {
  (void)L;
  return 0;
}

static luaL_ThreadWatcher thread_opened = NULL;
static luaL_ThreadWatcher thread_freed = NULL;

LUALIB_API void luaL_setthreadwatchers(luaL_ThreadWatcher opened, luaL_ThreadWatcher freed) {
  thread_opened = opened;
  thread_freed = freed;
}

/* Called by the interpreter through luai_userstatethread and luai_userstatefree (luaconf.h). */
void luai_threadopened (lua_State *L, lua_State *L1) {
  (void)L;
  if (thread_opened != NULL) thread_opened(L1);
}

void luai_threadfreed (lua_State *L1) {
  if (thread_freed != NULL) thread_freed(L1);
}

LUALIB_API int luaL_errorpasthandler(lua_State *L) {
  /* The protected call that catches the error puts its own handler back. */
  L->errfunc = 0;
  return lua_error(L);
}

LUALIB_API int luaL_allowhooks(lua_State *L, int allow) {
  int old = L->allowhook;
  L->allowhook = cast_byte(allow != 0);
  return old;
}
