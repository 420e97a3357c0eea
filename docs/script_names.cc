#include "docs/script_names.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "lua.hpp"

namespace vantrel {
namespace {

// Nested tables deeper than this are not walked: the vocabulary is at most pin.din.<name>.
constexpr int kMaxDepth = 4;

// The objects whose members are plain fields, made by a chunk that returns them in one table.
// File objects need a controller root to be opened in.
constexpr const char* kWalkableObjects =
    "return {"
    "  ['<bytearray>'] = array.bytearray(1),"
    "  ['<intarray>'] = array.intarray(1),"
    "  ['<doublearray>'] = array.doublearray(1),"
    "  ['<stringarray>'] = array.stringarray(1),"
    "  ['<textfile>'] = file.opentextfile('\\\\names.txt', filemode.readwrite),"
    "  ['<binaryfile>'] = file.openbinaryfile('\\\\names.bin', filemode.readwrite),"
    "}";

std::string NumberText(lua_Number n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", static_cast<double>(n));
  return text;
}

ScriptName NameOf(lua_State* L, const std::string& name, int value_index) {
  ScriptName entry{name, luaL_typename(L, value_index), ""};
  if (lua_type(L, value_index) == LUA_TNUMBER) {
    entry.value = NumberText(lua_tonumber(L, value_index));
  } else if (lua_type(L, value_index) == LUA_TSTRING) {
    entry.value = lua_tostring(L, value_index);
  }
  return entry;
}

// Adds the string-keyed raw fields of the table on top of the stack under prefix, and walks the
// tables among them. The object handles (_userdata) are the objects' insides, not vocabulary.
void WalkTable(lua_State* L, const std::string& prefix, int depth, std::set<const void*>* seen,
               std::vector<ScriptName>* out) {
  if (!seen->insert(lua_topointer(L, -1)).second || depth > kMaxDepth) return;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string key = lua_tostring(L, -2);
      if (key != "_userdata") {
        std::string name = prefix.empty() ? key : prefix + "." + key;
        out->push_back(NameOf(L, name, -1));
        if (lua_istable(L, -1)) WalkTable(L, name, depth + 1, seen, out);
      }
    }
    lua_pop(L, 1);
  }
}

void WalkObjects(lua_State* L, std::set<const void*>* seen, std::vector<ScriptName>* out) {
  if (luaL_dostring(L, kWalkableObjects) != 0) {
    out->push_back({"<objects could not be made>", "error", lua_tostring(L, -1)});
    lua_pop(L, 1);
    return;
  }
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    std::string kind = lua_tostring(L, -2);
    WalkTable(L, kind, 1, seen, out);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

}  // namespace

std::vector<ScriptName> ListScriptNames(lua_State* L) {
  std::vector<ScriptName> names;
  std::set<const void*> seen;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  WalkTable(L, "", 0, &seen, &names);
  lua_pop(L, 1);
  WalkObjects(L, &seen, &names);
  std::sort(names.begin(), names.end(),
            [](const ScriptName& a, const ScriptName& b) { return a.name < b.name; });
  return names;
}

const std::vector<OpaqueObjectKind>& OpaqueObjectKinds() {
  static const std::vector<OpaqueObjectKind> kinds = {
      {"<linearbarcode>", "barcodes.code128()"},
      {"<datamatrix>", "barcodes.datamatrix()"},
      {"<text>", "text.horizontal()"},
      {"<arctext>", "text.arc()"},
  };
  return kinds;
}

bool ObjectHasMember(lua_State* L, const char* constructor, const std::string& member) {
  // Write-only members refuse to be read with their own text; only an unknown name is "not a
  // member".
  std::string chunk = "local o = " + std::string(constructor) + " local v = o['" + member + "']";
  if (luaL_dostring(L, chunk.c_str()) == 0) return true;
  std::string error = lua_tostring(L, -1);
  lua_pop(L, 1);
  return error.find("is not a member") == std::string::npos;
}

}  // namespace vantrel
