#include "engine/libraries/stopwatch_library.h"

#include <cmath>
#include <cstdint>

#include "engine/core/float_conversion.h"
#include "engine/libraries/library_clock.h"
#include "lua.hpp"

namespace vantrel {
namespace {

constexpr const char* kStateName = "_stopwatchinst";

// Pushes the stopwatch state, or nothing and false when the script has none.
bool PushStopwatchState(lua_State* L) {
  lua_getglobal(L, kStateName);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// The tick count stored in the halves `high_name` and `low_name` of the state on top.
uint32_t ReadTicks(lua_State* L, const char* high_name, const char* low_name) {
  lua_getfield(L, -1, high_name);
  lua_getfield(L, -2, low_name);
  // Halves that the script replaced by something else read as 0, and any number it stored is
  // taken modulo 2^32, as the counter wraps.
  double sum = std::fmod(lua_tonumber(L, -2) * 65536.0 + lua_tonumber(L, -1), 4294967296.0);
  lua_pop(L, 2);
  if (sum < 0) sum += 4294967296.0;
  if (!(sum >= 0 && sum < 4294967296.0)) return 0;  // NaN, or a negative fraction rounded up
  return TruncateTo<uint32_t>(sum);
}

void WriteTicks(lua_State* L, const char* high_name, const char* low_name, uint32_t ticks) {
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<int32_t>(ticks) >> 16));
  lua_setfield(L, -2, high_name);
  lua_pushnumber(L, static_cast<lua_Number>(ticks & 0xFFFFu));
  lua_setfield(L, -2, low_name);
}

void Start(lua_State* L, uint32_t now) {
  if (!PushStopwatchState(L)) lua_newtable(L);
  WriteTicks(L, "timestartedhigh", "timestartedlow", now);
  WriteTicks(L, "timepausedhigh", "timepausedlow", now);
  lua_setglobal(L, kStateName);
}

// Pushes the state, starting the watch first when the script has none.
void PushStartedState(lua_State* L, uint32_t now) {
  if (PushStopwatchState(L)) return;
  Start(L, now);
  PushStopwatchState(L);
}

int StartFunction(lua_State* L) {
  Start(L, GetLibraryClock().Ticks());
  return 0;
}

int PauseFunction(lua_State* L) {
  uint32_t now = GetLibraryClock().Ticks();
  PushStartedState(L, now);
  WriteTicks(L, "timepausedhigh", "timepausedlow", now);
  return 0;
}

int ResumeFunction(lua_State* L) {
  uint32_t now = GetLibraryClock().Ticks();
  PushStartedState(L, now);
  uint32_t started = ReadTicks(L, "timestartedhigh", "timestartedlow");
  uint32_t paused = ReadTicks(L, "timepausedhigh", "timepausedlow");
  WriteTicks(L, "timestartedhigh", "timestartedlow", started + (now - paused));
  return 0;
}

int TimeFunction(lua_State* L) {
  uint32_t now = GetLibraryClock().Ticks();
  if (!PushStopwatchState(L)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  uint32_t started = ReadTicks(L, "timestartedhigh", "timestartedlow");
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<int32_t>(now - started)));
  return 1;
}

const luaL_Reg kStopwatchFunctions[] = {
    {"pause", PauseFunction},
    {"resume", ResumeFunction},
    {"start", StartFunction},
    {"time", TimeFunction},
    {nullptr, nullptr},
};

}  // namespace

void RegisterStopwatchLibrary(lua_State* L) {
  luaL_register(L, "stopwatch", kStopwatchFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
