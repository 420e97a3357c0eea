/*
 * Gives scripts the `text` table, whose two functions each push one new text object and return it,
 * and the `arctextalign` table of alignment constants; the metatables of the text objects are
 * registered before either table.
 */
#include "engine/extensions/text_library.h"

#include "engine/core/script_conventions.h"
#include "engine/extensions/text_objects.h"
#include "glyphant/glyphant.h"
#include "lua.hpp"

namespace vantrel {
namespace {

// text.horizontal (): a new horizontal text object; arguments are ignored.
int HorizontalFunction(lua_State* L) {
  PushHorizontalText(L);
  return 1;
}

// text.arc (): a new arc text object; arguments are ignored.
int ArcFunction(lua_State* L) {
  PushArcText(L);
  return 1;
}

// The null pair marks the end of the list for luaL_register.
const luaL_Reg kTextFunctions[] = {
    {"horizontal", HorizontalFunction},
    {"arc", ArcFunction},
    {nullptr, nullptr},
};

void RegisterArcTextAlign(lua_State* L) {
  lua_newtable(L);
  MakeEnumTable(L, "_arctextbasemeta", "ArcTextAlign");
  SetEnumMember(L, "baseline", GLYPHANT_ALIGN_BASELINE);
  SetEnumMember(L, "ascender", GLYPHANT_ALIGN_ASCENDER);
  SetEnumMember(L, "descender", GLYPHANT_ALIGN_DESCENDER);
  SetEnumMember(L, "center", GLYPHANT_ALIGN_CENTER);
  lua_setglobal(L, "arctextalign");
}

}  // namespace

void RegisterTextTables(lua_State* L) {
  RegisterTextObjectMetatables(L);
  RegisterArcTextAlign(L);
  luaL_register(L, "text", kTextFunctions);
  // luaL_register leaves the library table on the stack, so it is popped to keep the stack
  // balanced.
  lua_pop(L, 1);
}

}  // namespace vantrel
