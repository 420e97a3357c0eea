/*
 * Binds the transform operations to Lua: each script function reads its arguments from the Lua
 * stack, acts, and returns its number of results. The plain operations change the transform in
 * JobContext through transform.h, while the realtime ones hand their values to SetJobTransform,
 * SetJobOffsets or a command record. Argument errors leave through Lua's error unwinding and do
 * not return, so arguments are checked before anything is changed.
 */
#include "engine/geometry/transform_library.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/float_conversion.h"
#include "engine/core/job_context.h"
#include "engine/core/script_conventions.h"
#include "engine/geometry/transform.h"
#include "engine/stream/command_stream.h"
#include "formats/command_builder.h"
#include "link/kestrum.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

namespace vantrel {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr const char* kTransformStateMeta = "_transformstatemeta";
constexpr const char* kTransformStateType = "TransformState";
// Four matrix entries, then three translation values, in SetTransform's parameter order. Saving,
// loading and settransform rely on that same order.
constexpr int kTransformStateSize = 7;

float CheckFloat(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

// The language's lenient conversion: anything that is not a number counts as 0.
float LenientFloat(lua_State* L, int arg) { return static_cast<float>(lua_tonumber(L, arg)); }

// memcpy reads the representation without breaking the aliasing rules, as a pointer cast would;
// 1.0f gives 0x3F800000.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int RotateFunction(lua_State* L) {
  Rotate(CheckFloat(L, 1) * kRadiansPerDegree);
  return 0;
}

int ScaleFunction(lua_State* L) {
  float sx = CheckFloat(L, 1);
  float sy = CheckFloat(L, 2);
  Scale(sx, sy);
  return 0;
}

int TranslateFunction(lua_State* L) {
  int count = lua_gettop(L);
  // Only the number of arguments is checked. A value that is not a number counts as 0, so ('x', 4)
  // moves by (0, 4, 0).
  if (count < 2) return luaL_error(L, "'Image.Translate' requires two or three arguments");
  Translate(LenientFloat(L, 1), LenientFloat(L, 2), count >= 3 ? LenientFloat(L, 3) : 0.0f);
  return 0;
}

int PushStateFunction(lua_State*) {
  PushState();
  return 0;
}

int PopStateFunction(lua_State* L) {
  if (!PopState()) {
    return luaL_error(L, "'Image.PopState' has no state to restore: no 'Image.PushState' before it");
  }
  return 0;
}

int SaveTransformFunction(lua_State* L) {
  const JobContext& j = GetJobContext();
  const float values[kTransformStateSize] = {j.M00,        j.M01,        j.M10,       j.M11,
                                             j.TranslateX, j.TranslateY, j.TranslateZ};
  lua_createtable(L, kTransformStateSize, 0);
  MakeEnumTable(L, kTransformStateMeta, kTransformStateType);
  for (int i = 0; i < kTransformStateSize; ++i) {
    // Raw sets bypass metamethods, so the metatable has no say while the table is filled. Index 0
    // here is index 1 in Lua.
    lua_pushnumber(L, static_cast<lua_Number>(values[i]));
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int LoadTransformFunction(lua_State* L) {
  if (lua_gettop(L) != 1) {
    return luaL_error(L, "'Image.LoadTransform' requires single argument of type 'TransformState'");
  }
  // The metatable decides, not the contents: a plain table of seven numbers is refused.
  if (!HasRegistryMetatable(L, 1, kTransformStateMeta)) {
    return luaL_error(L, "#1 argument is not a valid 'TransformState'");
  }
  float v[kTransformStateSize];
  for (int i = 0; i < kTransformStateSize; ++i) {
    lua_rawgeti(L, 1, i + 1);
    v[i] = LenientFloat(L, -1);
    lua_pop(L, 1);
  }
  SetTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return 0;
}

int RotateRealtimeFunction(lua_State* L) {
  float theta = CheckFloat(L, 1) * kRadiansPerDegree;
  float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  // The same rotation that Rotate applies to an identity matrix, passed as float bit patterns: 30
  // degrees gives about 0.866, -0.5, 0.5, 0.866.
  SetJobTransform(FloatBits(c), FloatBits(-s), FloatBits(s), FloatBits(c));
  return 0;
}

int TranslateRealtimeFunction(lua_State* L) {
  int count = lua_gettop(L);
  if (count != 2 && count != 3) return luaL_error(L, "Invalid arguments");
  // One scale serves all three axes. With a UnitScale of 500, an offset of -1 becomes -500 and 0.5
  // becomes 250.
  float scale = GetJobContext().UnitScale;
  float dz = count == 3 ? LenientFloat(L, 3) : 0.0f;
  SetJobOffsets(TruncateToInt32(LenientFloat(L, 1) * scale),
                TruncateToInt32(LenientFloat(L, 2) * scale), TruncateToInt32(dz * scale));
  return 0;
}

int RealtimeTransformEnabledFunction(lua_State* L) {
  bool enabled = luaL_checkboolean(L, 1) != 0;
  CommandRecordBuffer record;
  GetCommandStream().Append(record.bytes,
                            BuildLayoutA(&record, kCmdRealtimeTransformEnable, enabled ? 1 : 0));
  return 0;
}

const luaL_Reg kImageTransformFunctions[] = {
    {"rotate", RotateFunction},
    {"scale", ScaleFunction},
    {"translate", TranslateFunction},
    {"savetransform", SaveTransformFunction},
    {"loadtransform", LoadTransformFunction},
    {"pushstate", PushStateFunction},
    {"popstate", PopStateFunction},
    {"rotaterealtime", RotateRealtimeFunction},
    {"translaterealtime", TranslateRealtimeFunction},
    {"realtimetransformenabled", RealtimeTransformEnabledFunction},
    {nullptr, nullptr},
};

}  // namespace

void RegisterImageTransformFunctions(lua_State* L) {
  // luaL_register leaves the library table on the stack; the pop below brings the stack back to
  // the caller's level.
  luaL_register(L, "image", kImageTransformFunctions);
  lua_pop(L, 1);
}

int SetTransformFunction(lua_State* L) {
  float v[kTransformStateSize];
  // All seven numbers are read before SetTransform runs, so a call that is one short raises an
  // error and leaves the old transform whole.
  for (int i = 0; i < kTransformStateSize; ++i) v[i] = CheckFloat(L, i + 1);
  SetTransform(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return 0;
}

}  // namespace vantrel
