// Conventions every script library shares: enumeration tables that refuse members they do not
// hold, case-insensitive lookup of names that native handlers resolve, and the error function
// that places an error at the job's own code.
//
// Functions that raise a script error unwind with longjmp: call them with no C++ object that
// needs destruction alive in the calling native function.
#ifndef VANTREL_ENGINE_CORE_SCRIPT_CONVENTIONS_H_
#define VANTREL_ENGINE_CORE_SCRIPT_CONVENTIONS_H_

#include <cstddef>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace vantrel {

// Gives the table on top of the stack the enumeration metatable registered under metatable_name
// (created on first use), whose __index and __newindex raise "'<key>' is not a member of
// '<type_name>'". Members stored raw stay readable and writable; absent ones are refused. Both
// strings must outlive the state (string literals).
void MakeEnumTable(lua_State* L, const char* metatable_name, const char* type_name);

// Stores value (widened from single precision) under name in the table on top of the stack, raw.
void SetEnumMember(lua_State* L, const char* name, float value);

// As SetEnumMember, but through the normal assignment path (metamethods apply).
void AssignEnumMember(lua_State* L, const char* name, float value);

// Member `name` of the table on top of the stack, read raw, as a single-precision number. A
// missing member raises "'<name>' is not a member of the argument passed. Check argument type.",
// a member that is not a number the language's argument error.
float GetNumberMember(lua_State* L, const char* name);

// Whether name, lowered (its first 99 characters), is one of the count names in sorted, which are
// lower case and in ascending byte order.
bool IsKnownName(const char* name, const char* const* sorted, size_t count);

// The key (argument 2) of an __index or __newindex handler as text for a refusal: the string or
// number itself, else its type name. A number key is converted in place.
const char* KeyText(lua_State* L);

// Raises "'<key>' is not a member of '<type_name>'" for the key of an __index or __newindex
// handler, as luaL_error places it. Does not return.
int RefuseMemberKey(lua_State* L, const char* type_name);

// Raises "Bad argument to '<key>', (value need to be a <wanted>)" for the value that a
// __newindex handler refuses for the key (argument 2), as luaL_error places it. Does not return.
int RefuseMemberValue(lua_State* L, const char* wanted);

// Whether the string key (argument 2) of a member handler is name, without regard to case. A key
// that is no string is no name.
bool KeyIsName(lua_State* L, const char* name);

// The entry of members (count of them, each with a `name`) that the string key (argument 2)
// names without regard to case, or null.
template <typename Member>
const Member* FindMemberOfKey(lua_State* L, const Member* members, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (KeyIsName(L, members[i].name)) return &members[i];
  }
  return nullptr;
}

// Raises message as a script error positioned at the script line that called the native
// function, or at the line that called `scanimage` (or `scanall`, when that called scanimage)
// when the native function was reached through them. Does not return; the int is for
// `return RaiseScriptError(L, ...)` in native functions.
int RaiseScriptError(lua_State* L, const char* message);

// Whether the value at index has the metatable registered under name. Raises nothing.
bool HasRegistryMetatable(lua_State* L, int index, const char* name);

// The block of the full userdata at index when its metatable is the one registered under
// metatable, else null. Raises nothing.
void* ToScriptObject(lua_State* L, int index, const char* metatable);

// The block of the script object kept in the raw `_userdata` field of the table at index (a
// table object's native part), as ToScriptObject finds it; null when the value at index is no
// table or the field holds anything else (a script may have replaced it). Raises nothing.
void* ToTableObject(lua_State* L, int index, const char* metatable);

// Gives the table on top of the stack the metatable registered under name (created on first use),
// with `index` as its __index and `new_index` as its __newindex.
void SetAccessMetatable(lua_State* L, const char* name, lua_CFunction index,
                        lua_CFunction new_index);

// Registers the metatable `name` of a script object whose members are read through `index`,
// written through `new_index` and released by `gc`.
void RegisterObjectMetatable(lua_State* L, const char* name, lua_CFunction index,
                             lua_CFunction new_index, lua_CFunction gc);

// Registers the enumeration tables `units`, `filemode`, `fileseek` and `encoding` as globals.
void RegisterRuntimeEnumerations(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_SCRIPT_CONVENTIONS_H_
