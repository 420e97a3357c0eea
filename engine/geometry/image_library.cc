#include "engine/geometry/image_library.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/motion.h"
#include "formats/command_builder.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

// Every function below reads and checks all its arguments before the first emission, and keeps
// nothing with a destructor in its frame: script errors unwind with longjmp.

namespace vantrel {

namespace {

// pi / 180 as the controller holds it, in single precision.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFullTurn = 6.2831855f;

// Arguments read with the language's number check, in single precision.
float NumberArgument(lua_State* L, int index) {
  lua_Number value;
  luaL_checknumbers(L, index, 1, &value);
  return static_cast<float>(value);
}

// Arguments 1 to count at once, for the functions of fixed argument counts.
template <int count>
void NumberArguments(lua_State* L, float (&out)[count]) {
  lua_Number values[count];
  luaL_checknumbers(L, 1, count, values);
  for (int i = 0; i < count; ++i) out[i] = static_cast<float>(values[i]);
}

// Degrees to radians: the single-precision factor widened for the product, rounded back.
float ToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * static_cast<double>(kDegreesToRadians));
}

float Cosine(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }
float Sine(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }

// Moves in 2D (the current z) or 3D (z given).
struct Mover {
  JobContext& context;
  bool three_d;
  float z;
  void Jump(float x, float y) const {
    if (three_d) {
      JumpTo3D(context, x, y, z);
    } else {
      JumpTo2D(context, x, y);
    }
  }
  void Mark(float x, float y) const {
    if (three_d) {
      MarkTo3D(context, x, y, z);
    } else {
      MarkTo2D(context, x, y);
    }
  }
};

// The chord angle of arcs and circles: chords of about 100 bits, never under 0.1 radians.
float SegmentAngle(float radius) {
  float step = 100.0f / UnitsToBits(radius);
  return step > 0.1f ? step : 0.1f;
}

struct Circle {
  float cx, cy, radius;
  float X(float angle) const { return Cosine(angle) * radius + cx; }
  float Y(float angle) const { return Sine(angle) * radius + cy; }
};

// The arc from angle a through sweep s (radians) in chords of SegmentAngle. A long sweep makes
// millions of chords; a stop ends them where they are (nothing reaches the device after it),
// and the script's next step raises.
void MarkArcPath(const Mover& mover, const Circle& circle, float a, float s) {
  float step = SegmentAngle(circle.radius);
  float end = a + s;
  mover.Jump(circle.X(a), circle.Y(a));
  // A sweep so long that adding a step no longer changes the angle ends at the end point
  // instead of circling for ever.
  if (s > 0) {
    for (float theta = a + step; theta < end; theta += step) {
      mover.Mark(circle.X(theta), circle.Y(theta));
      if (theta + step == theta) break;
      if (StopIsRequested()) return;
    }
  } else {
    for (float theta = a - step; theta > end; theta -= step) {
      mover.Mark(circle.X(theta), circle.Y(theta));
      if (theta - step == theta) break;
      if (StopIsRequested()) return;
    }
  }
  mover.Mark(circle.X(end), circle.Y(end));
}

int MoveTo(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 2 && count != 3) {
    return luaL_error(L, "Image.MoveTo() takes only 3 arguments");
  }
  float x = NumberArgument(L, 1);
  float y = NumberArgument(L, 2);
  float z = count == 3 ? NumberArgument(L, 3) : 0.0f;
  JumpTo3D(x, y, z);
  return 0;
}

int Line(lua_State* L) {
  JobContext& context = GetJobContext();
  float p[4];
  if (!luaL_checkfloatargs(L, 4, p)) return luaL_error(L, "Image.Line() takes only 4 arguments");
  JumpAndMarkTo2D(context, p[0], p[1], p[2], p[3]);  // with the yield of its own
  return 0;
}

int Line3D(lua_State* L) {
  if (lua_gettop(L) != 6) return luaL_error(L, "Image.Line3D() takes only 6 arguments");
  JobContext& context = GetJobContext();
  float p[6];
  NumberArguments(L, p);
  JumpTo3D(context, p[0], p[1], p[2]);
  MarkTo3D(context, p[3], p[4], p[5]);
  return 0;
}

int Polyline3D(lua_State* L) {
  int count = lua_gettop(L);
  if (count < 7 || count % 3 != 1) {
    return luaL_error(L, "Image.Polyline3D() takes multiple arguments from 7, 10, 13 etc..");
  }
  bool closed = lua_toboolean(L, 1) != 0;
  for (int i = 2; i <= count; ++i) luaL_checknumber(L, i);
  auto at = [L](int i) { return static_cast<float>(lua_tonumber(L, i)); };
  float x0 = at(2), y0 = at(3), z0 = at(4);
  JobContext& context = GetJobContext();
  JumpTo3D(context, x0, y0, z0);
  for (int i = 5; i + 2 <= count; i += 3) MarkTo3D(context, at(i), at(i + 1), at(i + 2));
  if (closed) MarkTo3D(context, x0, y0, z0);
  return 0;
}

int Box(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 5 && count != 6) {
    return luaL_error(L, "Incorrect number of Arguments for Image.Box()");
  }
  float x = NumberArgument(L, 1);
  float y = NumberArgument(L, 2);
  float width = NumberArgument(L, 3);
  float height = NumberArgument(L, 4);
  float angle = NumberArgument(L, 5);
  Mover mover{GetJobContext(), count == 6, count == 6 ? NumberArgument(L, 6) : 0.0f};
  float px[3] = {x + width, x + width, x};
  float py[3] = {y, y + height, y + height};
  if (angle != 0) {
    float theta = ToRadians(angle);
    float c = Cosine(theta);
    float s = Sine(theta);
    for (int i = 0; i < 3; ++i) {
      float rx = px[i] * c - py[i] * s + (1 - c) * x + s * y;
      float ry = (1 - c) * y + px[i] * s + py[i] * c - s * x;
      px[i] = rx;
      py[i] = ry;
    }
  }
  mover.Jump(x, y);
  for (int i = 0; i < 3; ++i) mover.Mark(px[i], py[i]);
  mover.Mark(x, y);
  return 0;
}

int Arc(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 5 && count != 6) {
    return luaL_error(L, "Incorrect Number of Arguments for Image.Arc()");
  }
  Circle circle{NumberArgument(L, 1), NumberArgument(L, 2), NumberArgument(L, 3)};
  float start = NumberArgument(L, 4);
  float sweep = NumberArgument(L, 5);
  Mover mover{GetJobContext(), count == 6, count == 6 ? NumberArgument(L, 6) : 0.0f};
  if (!(circle.radius > 0)) return luaL_error(L, "Radius of arc should be grater than zero");
  MarkArcPath(mover, circle, ToRadians(start), ToRadians(sweep));
  return 0;
}

int CircleFunction(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 3 && count != 4) {
    return luaL_error(L, "Incorrect number of arguments for Image.Circle()");
  }
  Circle circle{NumberArgument(L, 1), NumberArgument(L, 2), NumberArgument(L, 3)};
  Mover mover{GetJobContext(), count == 4, count == 4 ? NumberArgument(L, 4) : 0.0f};
  if (!(circle.radius > 0)) {
    return luaL_error(L, "Radius of a circle should be grater than zero");
  }
  float step = SegmentAngle(circle.radius);
  float start_x = circle.cx + circle.radius;
  mover.Jump(start_x, circle.cy);
  for (float theta = step; theta < kFullTurn; theta += step) {
    mover.Mark(circle.X(theta), circle.Y(theta));
  }
  mover.Mark(start_x, circle.cy);
  return 0;
}

int Dot(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 3 && count != 4) {
    return luaL_error(L, "Incorrect number of arguments for Image.Dot()");
  }
  float x = NumberArgument(L, 1);
  float y = NumberArgument(L, 2);
  float duration = NumberArgument(L, 3);
  Mover mover{GetJobContext(), count == 4, count == 4 ? NumberArgument(L, 4) : 0.0f};
  mover.Jump(x, y);
  if (!HardwareAtDesign(mover.context)) return 0;  // no dot at the field's edge
  CommandRecordBuffer record;
  size_t size = BuildLayoutB(&record, kCmdDwell, 0,
                             static_cast<uint32_t>(TruncateToInt32(duration)));
  GetCommandStream().AppendRecord(record, size);
  return 0;
}

const luaL_Reg kImageFunctions[] = {
    {"moveto", MoveTo}, {"line", Line}, {"line3D", Line3D}, {"polyline3D", Polyline3D},
    {"box", Box},       {"arc", Arc},   {"circle", CircleFunction}, {"dot", Dot},
};

}  // namespace

void MarkArc3D(float cx, float cy, float z, float radius, float start, float sweep) {
  MarkArcPath(Mover{GetJobContext(), true, z}, Circle{cx, cy, radius}, start, sweep);
}

void RegisterImageLibrary(lua_State* L, std::span<const luaL_Reg> marking_functions) {
  // One registration of the whole list, so that the table is sized for all of it at once.
  std::vector<luaL_Reg> functions(std::begin(kImageFunctions), std::end(kImageFunctions));
  functions.insert(functions.end(), marking_functions.begin(), marking_functions.end());
  functions.push_back({nullptr, nullptr});
  luaL_register(L, "image", functions.data());
  lua_pop(L, 1);
}

int SetUnitsFunction(lua_State* L) {
  SetUnits(static_cast<uint32_t>(TruncateToInt32(luaL_checknumber(L, 1))));
  return 0;
}

}  // namespace vantrel
