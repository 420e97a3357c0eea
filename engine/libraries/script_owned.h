// Native scratch objects owned by the script state while a native function works with them.
//
// A native function that raises a script error unwinds with longjmp, past any C++ destructor.
// What it builds across calls that may raise (a listing of names, a receive buffer) therefore
// lives in a userdata on the stack whose finaliser destroys it: the collector frees it whether
// the function returns or raises.
#ifndef VANTREL_ENGINE_LIBRARIES_SCRIPT_OWNED_H_
#define VANTREL_ENGINE_LIBRARIES_SCRIPT_OWNED_H_

#include <cstdlib>
#include <new>

#include "engine/core/script_memory.h"
#include "lua.hpp"

namespace vantrel {

namespace script_owned_detail {
template <typename T>
int Destroy(lua_State* L) {
  static_cast<T*>(lua_touserdata(L, 1))->~T();
  return 0;
}
}  // namespace script_owned_detail

// Pushes a userdata holding a value-initialised T and returns it. T's default constructor must
// not allocate (or throw): a state out of memory may raise before the finaliser is in place.
// metatable_name names the finaliser metatable in the registry, one per T.
template <typename T>
T* PushScriptOwned(lua_State* L, const char* metatable_name) {
  T* object = new (lua_newuserdata(L, sizeof(T))) T();
  if (luaL_newmetatable(L, metatable_name)) {
    lua_pushcfunction(L, &script_owned_detail::Destroy<T>);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  return object;
}

// A script buffer (script_memory.h) that is freed unless Release() hands it on first.
struct MallocBlock {
  void* data = nullptr;
  ~MallocBlock() { FreeScriptBuffer(data); }
  void* Release() {
    void* block = data;
    data = nullptr;
    return block;
  }
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_SCRIPT_OWNED_H_
