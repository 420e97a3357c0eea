/*
 * Turns script calls on the `Motf` table into command records for tracking a moving part.
 * RegisterMotfTables binds every `Motf` function to the table itself, so Initialize and Finish
 * read its members at the time of the call. ResetJump only stores members, which a later Finish
 * converts and sends. Values are read and checked before the first record is appended, so an error
 * raised there leaves the stream untouched.
 */
#include "engine/extensions/motf_library.h"

#include <cstdint>
#include <initializer_list>

#include "engine/core/float_conversion.h"
#include "engine/core/job_state.h"
#include "engine/core/script_conventions.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "formats/command_builder.h"
#include "lua.hpp"

namespace vantrel {
namespace {

// Each function has the Motf table as its upvalue; GetNumberMember reads the table on top.
void PushMotf(lua_State* L) { lua_pushvalue(L, lua_upvalueindex(1)); }

// Truncates toward zero, then keeps the low 16 bits, so values out of range wrap instead of
// clamping: -90 becomes 0xFFA6 and 65537.9 becomes 1.
uint16_t Low16(float value) { return static_cast<uint16_t>(TruncateToInt32(value)); }

// The record is taken by reference because callers fill it in the size argument of the same call;
// a by-value copy could be made before it is filled.
void Append(const CommandRecordBuffer& record, size_t size) {
  GetCommandStream().AppendRecord(record, size);
}

void AppendAndFlush(const CommandRecordBuffer& record, size_t size) {
  GetCommandStream().AppendAndFlush(record.bytes, size);
}

int Initialize(lua_State* L) {
  PushMotf(L);
  // Every member is read before anything is sent.
  const float direction = GetNumberMember(L, "Direction");
  const float cal_factor = GetNumberMember(L, "CalFactor");
  const float mode = GetNumberMember(L, "Mode");
  CommandRecordBuffer record;
  Append(record, BuildLayoutA(&record, kCmdMotfDirection, Low16(direction)));
  // Converts to fixed point with 16 fraction bits: 1.5 gives 98304, and 0.1 gives 6553.6, cut to
  // 6553. A negative factor goes out in two's complement, so -0.5 becomes 0xFFFF8000.
  const float scaled = cal_factor * 65536.0f;
  Append(record, BuildLayoutB(&record, kCmdMotfCalFactor, 0,
                              static_cast<uint32_t>(TruncateToInt32(scaled))));
  AppendAndFlush(record, BuildLayoutA(&record, kCmdMotfMode, Low16(mode)));
  return 0;
}

int Start(lua_State*) {
  CommandRecordBuffer record;
  Append(record, BuildLayoutA(&record, kCmdMotfStart, 0));
  AppendAndFlush(record, BuildLayoutA(&record, kCmdMotfStart, 1));
  return 0;
}

int WaitForCount(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, " Motf.WaitForCount() takes only 1 arguments");
  const int32_t count = TruncateToInt32(static_cast<double>(luaL_checknumber(L, 1)));
  CommandRecordBuffer record;
  AppendAndFlush(record,
                 BuildLayoutB(&record, kCmdMotfWaitForCount, 0, static_cast<uint32_t>(count)));
  return 0;
}

int ResetJump(lua_State* L) {
  if (lua_gettop(L) != 4) return luaL_error(L, " Motf.ResetJump() takes only 4 arguments");
  float values[4];
  // All four are converted before the first store, so a bad argument leaves the earlier rj values
  // as they were.
  for (int i = 0; i < 4; ++i) values[i] = static_cast<float>(luaL_checknumber(L, i + 1));
  PushMotf(L);
  SetEnumMember(L, "rjX", values[0]);
  SetEnumMember(L, "rjY", values[1]);
  SetEnumMember(L, "rjZ", values[2]);
  SetEnumMember(L, "rjDelay", values[3]);
  return 0;
}

// The whole-number part of a coordinate, as the single-precision value ToBits3D takes.
float WholeUnits(float value) { return static_cast<float>(TruncateToInt32(value)); }

int Finish(lua_State* L) {
  PushMotf(L);
  const float x = GetNumberMember(L, "rjX");
  const float y = GetNumberMember(L, "rjY");
  const float z = GetNumberMember(L, "rjZ");
  const float delay = GetNumberMember(L, "rjDelay");
  // Only converted: the hardware returns there itself, and CurrentX/Y/Z stay where the last
  // motion left them.
  const BitsPoint to = ToBits3D(WholeUnits(x), WholeUnits(y), WholeUnits(z));
  CommandRecordBuffer record;
  AppendAndFlush(record, BuildLayoutF(&record, kCmdMotfResetJump, to.X, to.Y, to.Z, Low16(delay)));
  return 0;
}

// `table` must be an absolute index, since the pushes here would shift a relative one. The closure
// takes the pushed copy as upvalue 1, where PushMotf finds it, and lua_setfield pops the closure.
void SetFunctionMember(lua_State* L, int table, const char* name, lua_CFunction function) {
  lua_pushvalue(L, table);
  lua_pushcclosure(L, function, 1);
  lua_setfield(L, table, name);
}

struct NamedValue {
  const char* name;
  float value;
};

void SetPlainTable(lua_State* L, const char* global, std::initializer_list<NamedValue> members) {
  lua_newtable(L);
  for (const NamedValue& member : members) SetEnumMember(L, member.name, member.value);
  lua_setglobal(L, global);
}

}  // namespace

void RegisterMotfTables(lua_State* L) {
  SetPlainTable(L, "Direction",
                {{"LeftToRight", 0}, {"BottomToTop", 90}, {"RightToLeft", 180},
                 {"TopToBottom", 270}});
  SetPlainTable(L, "Encoder", {{"External", 0}, {"Simulated", 1}});

  const MachineSettings* settings = GetJobState().Settings.load(std::memory_order_acquire);
  lua_newtable(L);
  const int motf = lua_gettop(L);
  SetEnumMember(L, "CalFactor", settings != nullptr ? settings->MotfCalFactor : 0.0f);
  SetEnumMember(L, "Direction", settings != nullptr ? settings->MotfDirection : 0);
  SetEnumMember(L, "Mode", settings != nullptr ? settings->MotfMode : 0);
  SetFunctionMember(L, motf, "ResetJump", ResetJump);
  SetFunctionMember(L, motf, "Initialize", Initialize);
  SetFunctionMember(L, motf, "Start", Start);
  SetFunctionMember(L, motf, "WaitForCount", WaitForCount);
  SetFunctionMember(L, motf, "Finish", Finish);
  // Finish raises an error on a missing member, so these defaults let it run without an earlier
  // ResetJump, with delay 10.
  SetEnumMember(L, "rjX", 0);
  SetEnumMember(L, "rjY", 0);
  SetEnumMember(L, "rjZ", 0);
  SetEnumMember(L, "rjDelay", 10);
  lua_setglobal(L, "Motf");
}

}  // namespace vantrel
