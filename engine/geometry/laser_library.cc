/*
 * Gives scripts the global table laser, whose settings can be assigned but not read back. A write
 * handler picks the setting by name, checks the value, converts it and then either appends a
 * record to the command stream or calls a setter of the motion and timing code. Nothing assigned
 * is stored in the table, so a second assignment to the same name reaches the handler again. The
 * two functions sit in the table itself and send their records with a flush.
 */
#include "engine/geometry/laser_library.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/wakeup.h"
#include "engine/core/script_conventions.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/laser_timing.h"
#include "engine/stream/motion.h"
#include "formats/command_builder.h"
#include "lua.hpp"

namespace vantrel {
namespace {

constexpr uint16_t kEndOfJobEvent = 16;
// SetFpgaEvent wakes the wait for it; this only bounds a lost wakeup.
constexpr uint32_t kLongestEventWaitMs = 100;
// Compared in bits, so the limit in script units depends on the units set: at 500 bits per
// millimeter it is 25.4 mm. It also keeps the later conversion to int16_t in range.
constexpr float kMaxWobbleThicknessBits = 12700.0f;

// The settable members in ascending byte order, as the read handler searches them.
const char* const kSettableMembers[] = {
    "dutycycle1",    "dutycycle2",   "frequency",          "jumpdelay",
    "jumpspeed",     "laseroffdelay", "laserondelay",      "laserpipelinedelay",
    "markdelay",     "markspeed",    "polydelay",          "power",
    "varipolydelayflag", "wobbleenabled", "wobbleoverlap", "wobblethickness",
};

void AppendLayoutA(uint16_t code, uint16_t value) {
  CommandRecordBuffer record;
  GetCommandStream().Append(record.bytes, BuildLayoutA(&record, code, value));
}

// The language's own formatting knows no "%f"; the bounds are printed as C prints them.
void RaiseWithBound(lua_State* L, const char* format, float bound) {
  // luaL_error copies the text into a Lua string before it jumps out, so a local buffer is enough.
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<double>(bound));
  luaL_error(L, "%s", text);
}

// The range checks. Each raises its message unless v lies in range; NaN lies in no range.
void CheckGreaterThanZero(lua_State* L, float v) {
  if (!(v > 0.0f)) luaL_error(L, "Value should be greater than zero");
}

// luaL_error does not return, so a caller converts v to a narrower integer only after both bounds
// have held.
void CheckRange(lua_State* L, float v, float low, float high) {
  if (!(v >= low)) {
    if (low == 0.0f) luaL_error(L, "Value should be greater than or equal to zero");
    RaiseWithBound(L, "Value should be greater than or equal to %f", low);
  }
  if (!(v <= high)) {
    RaiseWithBound(L, "Value should be less than or equal to %f", high);
  }
}

// An assignment to a numeric member; false when `name` is no such member.
bool AssignNumber(lua_State* L, const char* name, float v) {
  auto is = [name](const char* member) { return strcasecmp(name, member) == 0; };
  if (is("jumpspeed")) {
    CheckGreaterThanZero(L, v);
    // From units per second to bits per microsecond: 100 mm/s at 500 bits/mm is 50,000 bits/s, or
    // 0.05.
    SetJumpSpeedBitsPerMicrosecond(UnitsToBits(v) * 0.000001f);
  } else if (is("markspeed")) {
    CheckGreaterThanZero(L, v);
    SetMarkSpeedBitsPerMicrosecond(UnitsToBits(v) * 0.000001f);
  } else if (is("jumpdelay")) {
    CheckRange(L, v, 0, 32767);
    SetJumpDelay(TruncateTo<int16_t>(v));
  } else if (is("markdelay")) {
    CheckRange(L, v, 0, 32767);
    SetMarkDelay(TruncateTo<int16_t>(v));
  } else if (is("polydelay")) {
    CheckRange(L, v, 0, 16383);
    SetPolygonDelay(TruncateTo<uint16_t>(v));
  } else if (is("laserondelay")) {
    CheckRange(L, v, -32767, 32767);
    int16_t delay = TruncateTo<int16_t>(v);
    // The context keeps the signed delay, while the record carries its 16 bits: -10 goes out as
    // 65526.
    GetJobContext().LaserOnDelay = delay;
    AppendLayoutA(kCmdLaserOnDelay, static_cast<uint16_t>(delay));
  } else if (is("laseroffdelay")) {
    CheckRange(L, v, 0, 65535);
    AppendLayoutA(kCmdLaserOffDelay, TruncateTo<uint16_t>(v));
  } else if (is("laserpipelinedelay")) {
    CheckRange(L, v, 0, 4095);
    AppendLayoutA(kCmdLaserPipelineDelay, TruncateTo<uint16_t>(v));
  } else if (is("power")) {
    CheckRange(L, v, 0, 100);
    // Percent to a byte, fraction dropped: 100 gives 255, 50 gives 127.
    AppendLayoutA(kCmdLaserPower, TruncateTo<uint16_t>(v * 2.55f));
  } else if (is("frequency")) {
    CheckRange(L, v, 1, 500);
    // A period is handed on: 20 becomes 50,000, which is nanoseconds for a value in kilohertz. The
    // lower bound of 1 also rules out a division by zero.
    SetFrequency(1000000.0f / v);
  } else if (is("dutycycle1")) {
    CheckRange(L, v, 0, 100);
    SetDutyCycle1(TruncateTo<uint8_t>(v));
  } else if (is("dutycycle2")) {
    CheckRange(L, v, 0, 100);
    SetDutyCycle2(TruncateTo<uint8_t>(v));
  } else if (is("wobblethickness")) {
    // The sign is checked before the conversion and the limit after it, because the limit is fixed
    // in bits; the message turns it back into the script's units.
    if (!(v >= 0.0f)) luaL_error(L, "Value should be greater than or equal to zero");
    float bits = UnitsToBits(v);
    if (!(bits <= kMaxWobbleThicknessBits)) {
      RaiseWithBound(L, "Value should be less than or equal to %f",
                     BitsToUnits(kMaxWobbleThicknessBits));
    }
    SetWobbleThickness(TruncateTo<int16_t>(bits));
  } else if (is("wobbleoverlap")) {
    CheckRange(L, v, 25, 99);
    SetWobbleOverlap(TruncateToInt32(v));
  } else {
    return false;
  }
  return true;
}

// __newindex (t, name, value).
int WriteMember(lua_State* L) {
  const char* name = KeyText(L);
  bool wobble = strcasecmp(name, "wobbleenabled") == 0;
  if (wobble || strcasecmp(name, "varipolydelayflag") == 0) {
    // No conversion here: 1 or "true" is refused.
    if (!lua_isboolean(L, 3)) {
      return RefuseMemberValue(L, "boolean");
    }
    bool on = lua_toboolean(L, 3) != 0;
    if (wobble) {
      SetWobbleEnabled(on);
    } else {
      SetVariablePolygonDelay(on);
    }
    return 0;
  }
  // A numeric string such as "50" passes. The value is checked before the name, so an unknown name
  // given a table is refused for its value.
  if (!lua_isnumber(L, 3)) {
    return RefuseMemberValue(L, "number");
  }
  float v = static_cast<float>(lua_tonumber(L, 3));
  if (!AssignNumber(L, name, v)) return RefuseMemberKey(L, "Laser");
  return 0;
}

// __index (t, name): every setting is write only.
int ReadMember(lua_State* L) {
  const char* name = KeyText(L);
  if (IsKnownName(name, kSettableMembers, sizeof kSettableMembers / sizeof *kSettableMembers)) {
    return luaL_error(L, "'%s' is write only member of 'Laser'", name);
  }
  return RefuseMemberKey(L, "Laser");
}

// Taking the last argument lets laser.sleep(5) and laser:sleep(5) mean the same. With no argument,
// index 1 makes luaL_checknumber raise the usual argument error. The count goes into a wait
// record, -1 as 4294967295; the function does not wait it out itself.
int SleepFunction(lua_State* L) {
  int last = lua_gettop(L) > 0 ? lua_gettop(L) : 1;
  // An integer of the controller's width; a negative count keeps its bits.
  uint32_t ticks = static_cast<uint32_t>(TruncateToInt32(luaL_checknumber(L, last)));
  CommandRecordBuffer record;
  GetCommandStream().AppendAndFlush(record.bytes, BuildLayoutB(&record, kCmdWait, 0, ticks));
  return 0;
}

int WaitForEndFunction(lua_State* L) {
  JobState& job = GetJobState();
  // Cleared before the record is sent: an event left from earlier must not end this wait, and
  // clearing afterwards could erase the answer to this very record.
  job.HardwareEvent.store(false, std::memory_order_release);
  CommandRecordBuffer record;
  GetCommandStream().AppendAndFlush(record.bytes,
                                    BuildLayoutB(&record, kCmdWaitForEvent, kEndOfJobEvent, 0));
  for (;;) {
    // The count is read before the flag, so an event that arrives between the check and the wait
    // has already moved the count on and is not slept through.
    uint64_t seen = WakeupCount();
    if (job.HardwareEvent.load(std::memory_order_acquire)) return 0;
    ActOnControlRequests(L);
    // A request that came in meanwhile skips the wait and is acted on in the next pass.
    if (!ControlRequestPending()) WaitForWakeup(seen, kLongestEventWaitMs);
  }
}

}  // namespace

void RegisterLaserTable(lua_State* L) {
  lua_newtable(L);
  SetAccessMetatable(L, "lasermetatable", ReadMember, WriteMember);
  // Raw: a plain assignment of an absent key would go to the write handler.
  lua_pushliteral(L, "sleep");
  lua_pushcfunction(L, SleepFunction);
  lua_rawset(L, -3);
  lua_pushliteral(L, "waitforend");
  lua_pushcfunction(L, WaitForEndFunction);
  lua_rawset(L, -3);
  // Each rawset popped its key and value, so the table is on top again and this call takes it off
  // the stack.
  lua_setglobal(L, "laser");
}

}  // namespace vantrel
