#include "engine/extensions/text_measuring.h"

#include <algorithm>
#include <cmath>

#include "engine/core/script_conventions.h"
#include "engine/extensions/text_rendering.h"
#include "lua.hpp"

namespace vantrel {
namespace {

struct Box {
  float left, bottom, right, top;
};

// The box of the strokes, each end point taken through turn; at `origin` when there are none.
template <typename Turn>
Box BoxOf(const Strokes& strokes, float origin_x, float origin_y, const Turn& turn) {
  if (strokes.count == 0) return Box{origin_x, origin_y, origin_x, origin_y};
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < 2 * strokes.count; ++i) {
    float x = strokes.coordinates[2 * i], y = strokes.coordinates[2 * i + 1];
    turn(&x, &y);
    box.left = std::min(box.left, x);
    box.bottom = std::min(box.bottom, y);
    box.right = std::max(box.right, x);
    box.top = std::max(box.top, y);
  }
  return box;
}

// Renders the record's outlines alone (the fill adds nothing to the box) and measures them.
template <typename Record, typename Turn>
Box Measure(lua_State* L, Record* record, float origin_x, float origin_y, const Turn& turn) {
  if (!MakeTextToRender(L, record)) return Box{origin_x, origin_y, origin_x, origin_y};
  Record outlines = *record;  // shares the record's strings; owns none of them
  outlines.Fill = GlyphantFill{};
  Strokes strokes{};
  RenderStrokes(L, &outlines, &strokes);
  Box box = BoxOf(strokes, origin_x, origin_y, turn);
  lua_pop(L, 1);
  return box;
}

void SetField(lua_State* L, const char* name, float value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, name);
}

bool PushBoxMember(lua_State* L, const Box& box) {
  if (KeyIsName(L, "markedwidth")) {
    lua_pushnumber(L, box.right - box.left);
  } else if (KeyIsName(L, "markedheight")) {
    lua_pushnumber(L, box.top - box.bottom);
  } else {
    lua_createtable(L, 0, 4);
    SetField(L, "left", box.left);
    SetField(L, "bottom", box.bottom);
    SetField(L, "right", box.right);
    SetField(L, "top", box.top);
  }
  return true;
}

bool IsMeasuringKey(lua_State* L) {
  for (const char* name : kMeasuringMembers) {
    if (KeyIsName(L, name)) return true;
  }
  return false;
}

}  // namespace

bool PushMeasuringMember(lua_State* L, GlyphantHorizontalText* record) {
  if (!IsMeasuringKey(L)) return false;
  // As image.text turns the text: by its angle about its anchor, in single precision.
  const float c = static_cast<float>(std::cos(static_cast<double>(record->Angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(record->Angle)));
  const float x0 = record->X, y0 = record->Y;
  auto turn = [&](float* x, float* y) {
    float dx = *x - x0, dy = *y - y0;
    *x = x0 + dx * c - dy * s;
    *y = y0 + dx * s + dy * c;
  };
  return PushBoxMember(L, Measure(L, record, x0, y0, turn));
}

bool PushMeasuringMember(lua_State* L, GlyphantArcText* record) {
  if (!IsMeasuringKey(L)) return false;
  auto unchanged = [](float*, float*) {};
  return PushBoxMember(L, Measure(L, record, record->CenterX, record->CenterY, unchanged));
}

}  // namespace vantrel
