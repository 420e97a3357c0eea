#include "engine/extensions/text_marking.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/core/interrupts.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/text_objects.h"
#include "engine/geometry/transform.h"
#include "engine/libraries/token_expansion.h"
#include "engine/stream/motion.h"
#include "glyphant/glyphant.h"
#include "lua.hpp"

// Strokes are gathered while the renderer runs and marked after it has returned. Marking may end
// the script (the send sequence's pause point raises a stop with longjmp), and a longjmp must
// never cross the renderer's own frames; nor may the renderer's callback run script code.

namespace vantrel {
namespace {

constexpr const char* kFontError = "Font name is not correct or it is not embedded";
constexpr const char* kRangeError =
    "Embedded font range does not contain the specified character(s)";

// Four coordinates per stroke. One render call at a time fills it (the callback runs no script
// code, so no render starts inside another); static, so that no error can leave it unreleased.
std::vector<float> gathered_strokes;
bool gathering_failed = false;

int32_t GatherStroke(float x1, float y1, float x2, float y2) {
  if (gathering_failed) return 0;
  try {
    gathered_strokes.insert(gathered_strokes.end(), {x1, y1, x2, y2});
  } catch (const std::bad_alloc&) {
    gathering_failed = true;
  }
  return 0;
}

// The strokes of one text, as plain floats in a userdata that the script state owns.
struct Strokes {
  const float* coordinates;
  size_t count;
};

// Renders record through render and pushes its strokes as a userdata; returns the render result
// (the userdata is pushed for GLYPHANT_OK only). The parameter block is made afresh for each call.
template <typename Record>
int32_t RenderStrokes(lua_State* L, const Record* record,
                      int32_t (*render)(const Record*, const double*, GlyphantStrokeCallback),
                      Strokes* strokes) {
  const double parameters[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  gathered_strokes.clear();
  gathering_failed = false;
  int32_t result = render(record, parameters, GatherStroke);
  if (result != GLYPHANT_OK || gathering_failed) {
    gathered_strokes.clear();
    if (gathering_failed) luaL_error(L, "not enough memory");
    return result;
  }
  size_t bytes = gathered_strokes.size() * sizeof(float);
  void* copy = lua_newuserdata(L, bytes > 0 ? bytes : 1);
  if (bytes > 0) std::memcpy(copy, gathered_strokes.data(), bytes);
  strokes->coordinates = static_cast<const float*>(copy);
  strokes->count = gathered_strokes.size() / 4;
  // A long text leaves a large buffer; it is not kept for the rest of the process.
  if (gathered_strokes.capacity() > (1u << 20)) {
    std::vector<float>().swap(gathered_strokes);
  } else {
    gathered_strokes.clear();
  }
  return GLYPHANT_OK;
}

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

// Steps shared by both kinds up to the text to render: false when there is nothing to mark.
template <typename Record>
bool PrepareText(lua_State* L, Record* record) {
  if (record->TextAsSet == nullptr || record->TextAsSet[0] == '\0') return false;
  MoveZ(record->Elevation);
  size_t length = std::strlen(record->TextAsSet);
  if (record->EvaluateVariableTags) {
    ExpandTokens(L, std::string_view(record->TextAsSet, length), true);
    size_t expanded_length = 0;
    const char* expanded = lua_tolstring(L, -1, &expanded_length);
    ReplaceWideText(&record->Text, expanded, expanded_length);
    lua_pop(L, 1);
  } else {
    ReplaceWideText(&record->Text, record->TextAsSet, length);
  }
  return record->Text[0] != u'\0';
}

int RaiseRenderError(lua_State* L, int32_t result) {
  return RaiseScriptError(L, result == GLYPHANT_UNKNOWN_FONT ? kFontError : kRangeError);
}

int MarkHorizontal(lua_State* L, GlyphantHorizontalText* record) {
  if (!PrepareText(L, record)) return 0;
  if (record->FontName == nullptr) return luaL_error(L, "%s", kFontError);
  Strokes strokes{};
  int32_t result = RenderStrokes(L, record, RenderTextFromMemory, &strokes);
  if (result != GLYPHANT_OK) return RaiseRenderError(L, result);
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
  if (record->FontName == nullptr) return luaL_error(L, "%s", kFontError);
  Strokes strokes{};
  int32_t result = RenderStrokes(L, record, RenderRingTextFromMemory, &strokes);
  if (result != GLYPHANT_OK) return RaiseRenderError(L, result);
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
