#include "engine/extensions/text_marking.h"

#include "engine/core/interrupts.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/text_objects.h"
#include "engine/extensions/text_rendering.h"
#include "engine/geometry/transform.h"
#include "engine/stream/motion.h"
#include "glyphant/glyphant.h"
#include "lua.hpp"

// Marking may end the script (the send sequence's pause point raises a stop with longjmp), so
// the strokes are rendered into the script state first (text_rendering.h) and marked after.

namespace vantrel {
namespace {

int EmitStrokesProtected(lua_State* L) {
  const auto* strokes = static_cast<const Strokes*>(lua_touserdata(L, 1));
  for (size_t i = 0; i < strokes->count; ++i) {
    // A long text ends where it is at a stop; the raise waits for the transform to be restored.
    if (StopIsRequested()) return 0;
    const float* s = strokes->coordinates + 4 * i;
    JumpTo2D(s[0], s[1]);
    MarkTo2D(s[2], s[3]);
  }
  return 0;
}

// Marks the strokes in the current frame as a protected call, so that the caller can restore
// its transform before an error goes on. Returns the status of the call; on an error, its value
// is on the stack.
int EmitStrokes(lua_State* L, Strokes* strokes) {
  return lua_cpcall(L, EmitStrokesProtected, strokes);
}

// The steps up to the text to render: false when there is nothing to mark. The elevation is
// set for any text as set, also one that expands to nothing.
template <typename Record>
bool PrepareText(lua_State* L, Record* record) {
  if (record->TextAsSet == nullptr || record->TextAsSet[0] == '\0') return false;
  MoveZ(record->Elevation);
  return MakeTextToRender(L, record);
}

int MarkHorizontal(lua_State* L, GlyphantHorizontalText* record) {
  if (!PrepareText(L, record)) return 0;
  Strokes strokes{};
  RenderStrokes(L, record, &strokes);
  // The text turns about its anchor, which the renderer placed from the record.
  PushState();
  TranslateLocal(record->X, record->Y, 0);
  Rotate(record->Angle);
  TranslateLocal(-record->X, -record->Y, 0);
  int status = EmitStrokes(L, &strokes);
  PopState();
  if (status != 0) return lua_error(L);
  return 0;
}

int MarkArc(lua_State* L, GlyphantArcText* record) {
  if (!PrepareText(L, record)) return 0;
  Strokes strokes{};
  RenderStrokes(L, record, &strokes);
  if (EmitStrokes(L, &strokes) != 0) return lua_error(L);
  return 0;
}

}  // namespace

int ImageTextFunction(lua_State* L) {
  if (lua_gettop(L) != 1) {
    return luaL_error(L, "Incorrect number of arguments for Image.Text()");
  }
  int type = lua_type(L, 1);
  if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA) {
    return luaL_error(L, "Invalid argument for Image.Text()");
  }
  if (!lua_getmetatable(L, 1)) return 0;
  lua_pop(L, 1);
  if (GlyphantHorizontalText* horizontal = ToHorizontalText(L, 1)) {
    return MarkHorizontal(L, horizontal);
  }
  if (GlyphantArcText* arc = ToArcText(L, 1)) return MarkArc(L, arc);
  return luaL_error(L, "Invalid argument for Image.Text()");
}

}  // namespace vantrel
