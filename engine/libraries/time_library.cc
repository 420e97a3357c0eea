#include "engine/libraries/time_library.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/libraries/library_clock.h"
#include "engine/libraries/token_expansion.h"
#include "engine/stream/command_stream.h"
#include "lua.hpp"

// The functions below keep nothing with a destructor in their frames: the flush, the hook and
// the argument checks may all end the script with longjmp.

namespace vantrel {
namespace {

constexpr uint32_t kLongestSleepStep = 100;

// Whether tick `t` lies after `reference`, on the wrapping 32-bit counter.
bool IsAfter(uint32_t t, uint32_t reference) { return static_cast<int32_t>(t - reference) > 0; }

}  // namespace

int SleepFunction(lua_State* L) {
  const int32_t milliseconds = TruncateToInt32(luaL_checknumber(L, 1));
  LibraryClock& clock = GetLibraryClock();
  uint32_t now = clock.Ticks();
  GetCommandStream().Flush();
  const uint32_t end = now + static_cast<uint32_t>(milliseconds);
  if (milliseconds <= 0) return 0;
  while (IsAfter(end, now)) {
    clock.Sleep(std::min(end - now, kLongestSleepStep));
    ActOnControlRequests(L);
    now = clock.Ticks();
  }
  return 0;
}

int DateTimeFunction(lua_State* L) {
  size_t length = 0;
  const char* format = luaL_checklstring(L, 1, &length);
  ExpandTokens(L, std::string_view(format, length), false);
  return 1;
}

int DeviceTypeFunction(lua_State* L) {
  lua_pushliteral(L, "QV5810");
  return 1;
}

}  // namespace vantrel
