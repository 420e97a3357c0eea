/*
 * Supplies the Lua stack work that script libraries build on: enumeration tables, refusals,
 * positioned errors and recognition of native objects by metatable. For a table, Lua consults
 * __index and __newindex only when the key is absent, so members stored raw bypass the handlers
 * and the rest end in a refusal. Metatables are kept by name in the Lua registry, so an object's
 * metatable must be registered before ToScriptObject or ToTableObject can recognise it. Helpers
 * that examine a key expect a handler's stack, with the key at index 2.
 */
#include "engine/core/script_conventions.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "lua.hpp"

namespace vantrel {
namespace {

constexpr size_t kMaxLoweredName = 99;

// __index (t, k) and __newindex (t, k, v) of every enumeration table; upvalue 1 is the type name.
int RefuseMember(lua_State* L) {
  const char* type_name = lua_tostring(L, lua_upvalueindex(1));
  return RefuseMemberKey(L, type_name);
}

void SetHandler(lua_State* L, const char* event, const char* type_name) {
  // The closure takes this string off the stack as its upvalue, leaving the handler directly above
  // the metatable.
  lua_pushstring(L, type_name);
  lua_pushcclosure(L, RefuseMember, 1);
  lua_setfield(L, -2, event);
}

struct EnumMember {
  const char* name;
  float value;
};

template <size_t N>
void RegisterEnumeration(lua_State* L, const char* global, const char* metatable_name,
                         const char* type_name, const EnumMember (&members)[N]) {
  lua_newtable(L);
  for (const EnumMember& member : members) SetEnumMember(L, member.name, member.value);
  MakeEnumTable(L, metatable_name, type_name);
  lua_setglobal(L, global);
}

// Pushes the metatable registered under name (created on first use), with its access handlers.
void PushAccessMetatable(lua_State* L, const char* name, lua_CFunction index,
                         lua_CFunction new_index) {
  luaL_newmetatable(L, name);
  lua_pushcfunction(L, index);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, new_index);
  lua_setfield(L, -2, "__newindex");
}

bool NameIs(const char* name, const char* expected) {
  return name != nullptr && strcasecmp(name, expected) == 0;
}

}  // namespace

// Tables given the same metatable_name share one metatable, so the type_name of the latest call
// shows in the refusals of them all. The stack ends as it began, with the table on top.
void MakeEnumTable(lua_State* L, const char* metatable_name, const char* type_name) {
  luaL_newmetatable(L, metatable_name);
  SetHandler(L, "__index", type_name);
  SetHandler(L, "__newindex", type_name);
  lua_setmetatable(L, -2);
}

void SetEnumMember(lua_State* L, const char* name, float value) {
  lua_pushstring(L, name);
  lua_pushnumber(L, static_cast<lua_Number>(value));
  lua_rawset(L, -3);
}

// On a table that already went through MakeEnumTable, a name it lacks reaches RefuseMember and
// raises instead of being added.
void AssignEnumMember(lua_State* L, const char* name, float value) {
  lua_pushnumber(L, static_cast<lua_Number>(value));
  lua_setfield(L, -2, name);
}

float GetNumberMember(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    luaL_error(L, "'%s' is not a member of the argument passed. Check argument type.", name);
  }
  float value = static_cast<float>(luaL_checknumber(L, lua_gettop(L)));
  lua_pop(L, 1);
  return value;
}

bool IsKnownName(const char* name, const char* const* sorted, size_t count) {
  char lowered[kMaxLoweredName + 1];
  size_t length = 0;
  for (; length < kMaxLoweredName && name[length] != '\0'; ++length) {
    // tolower is undefined for most negative values, which a plain char above 127 can have.
    lowered[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[length])));
  }
  lowered[length] = '\0';
  return std::binary_search(sorted, sorted + count, lowered, [](const char* a, const char* b) {
    return std::strcmp(a, b) < 0;
  });
}

const char* KeyText(lua_State* L) {
  const char* key = lua_tostring(L, 2);
  return key != nullptr ? key : luaL_typename(L, 2);
}

int RefuseMemberKey(lua_State* L, const char* type_name) {
  return luaL_error(L, "'%s' is not a member of '%s'", KeyText(L), type_name);
}

int RefuseMemberValue(lua_State* L, const char* wanted) {
  return luaL_error(L, "Bad argument to '%s', (value need to be a %s)", KeyText(L), wanted);
}

bool KeyIsName(lua_State* L, const char* name) {
  // Tested before lua_tolstring, which would turn a number key into a string in place.
  if (lua_type(L, 2) != LUA_TSTRING) return false;
  size_t length;
  const char* key = lua_tolstring(L, 2, &length);
  // strcasecmp stops at the first zero byte, so the length test is what keeps a key of `bits`, a
  // zero byte and more text from matching `bits`.
  return std::strlen(name) == length && strcasecmp(name, key) == 0;
}

int RaiseScriptError(lua_State* L, const char* message) {
  // Levels counted from this native function: 1 is the script function that called it. The
  // position is built here as the global `error` would build it, so that a script that replaced
  // `error` still gets its message.
  int level = 1;
  lua_Debug caller;
  // When scanall calls scanimage and that calls the native function, level 1 is scanimage, level 2
  // is scanall and level 3 is the caller wanted. lua_getstack returns 0 past the outermost call,
  // which leaves level as it stands.
  if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "n", &caller) &&
      NameIs(caller.name, "scanimage")) {
    level = 2;
    lua_Debug outer;
    if (lua_getstack(L, 2, &outer) && lua_getinfo(L, "n", &outer) &&
        NameIs(outer.name, "scanall")) {
      level = 3;
    }
  }
  luaL_where(L, level);
  lua_pushstring(L, message);
  lua_concat(L, 2);
  return lua_error(L);
}

void RegisterRuntimeEnumerations(lua_State* L) {
  static const EnumMember kUnits[] = {{"bits", 0}, {"inches", 1}, {"millimeters", 2}};
  static const EnumMember kFileMode[] = {
      {"readonly", 0}, {"openforedit", 1}, {"readwrite", 2}, {"append", 3}};
  static const EnumMember kFileSeek[] = {{"begin", 0}, {"current", 1}, {"end", 2}};
  static const EnumMember kEncoding[] = {{"utf8", 0}, {"unicode", 1}};
  RegisterEnumeration(L, "units", "_unitsmeta", "Units", kUnits);
  RegisterEnumeration(L, "filemode", "_filemodemeta", "FileMode", kFileMode);
  RegisterEnumeration(L, "fileseek", "_seekpositionmeta", "FileSeek", kFileSeek);
  RegisterEnumeration(L, "encoding", "_encodingmeta", "Encoding", kEncoding);
}

bool HasRegistryMetatable(lua_State* L, int index, const char* name) {
  // Nothing is pushed when the value has no metatable, so this exit needs no pop.
  if (!lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, name);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

void* ToScriptObject(lua_State* L, int index, const char* metatable) {
  if (lua_type(L, index) != LUA_TUSERDATA || !HasRegistryMetatable(L, index, metatable)) {
    return nullptr;
  }
  return lua_touserdata(L, index);
}

void* ToTableObject(lua_State* L, int index, const char* metatable) {
  if (!lua_istable(L, index)) return nullptr;
  // The push below would shift a relative index, so it is made absolute first: -1 with three
  // values on the stack becomes 3. Pseudo-indices, at or below LUA_REGISTRYINDEX, stay as they
  // are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
  lua_pushliteral(L, "_userdata");
  lua_rawget(L, index);
  void* object = ToScriptObject(L, -1, metatable);
  // The pointer outlives this pop because the table's field still refers to the userdata.
  lua_pop(L, 1);
  return object;
}

void SetAccessMetatable(lua_State* L, const char* name, lua_CFunction index,
                        lua_CFunction new_index) {
  PushAccessMetatable(L, name, index, new_index);
  lua_setmetatable(L, -2);
}

void RegisterObjectMetatable(lua_State* L, const char* name, lua_CFunction index,
                             lua_CFunction new_index, lua_CFunction gc) {
  PushAccessMetatable(L, name, index, new_index);
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
}

}  // namespace vantrel
