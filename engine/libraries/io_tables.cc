/*
 * Builds the global tables pin, port and trigger, which give names to the numbers that the io
 * functions take, and has the interlocks table registered with them. The tables are assembled on
 * the Lua stack from the inside out: an inner table is filled, given its metatable and then moved
 * into the table below it, and the finished outer table is popped into a global. port.advanced
 * differs, since it stays empty until a script first reads a member that it does not hold.
 */
#include "engine/libraries/io_tables.h"

#include <cstdio>

#include "engine/core/script_conventions.h"
#include "engine/libraries/formatted_error.h"
#include "engine/libraries/io_interlocks.h"
#include "engine/libraries/io_pins.h"
#include "lua.hpp"

namespace vantrel {
namespace {

constexpr char kAdvancedTypeName[] = "Port.Advanced";

// A float holds the numbers used here exactly, the largest being 2043.
struct NamedNumber {
  const char* name;
  float value;
};

// LocatePin uses these numbers as indexes into its bit table, and interlock1 to interlock4 must
// stay 6 to 9 for IsInterlockPin.
const NamedNumber kDigitalInputs[] = {
    {"startmark", 0},  {"userin1", 1},    {"userin2", 2},    {"userin3", 3},
    {"userin4", 4},    {"sparein", 5},    {"interlock1", 6}, {"interlock2", 7},
    {"interlock3", 8}, {"interlock4", 9},
};

const NamedNumber kDigitalOutputs[] = {
    {"jobactive", 300},      {"userout1", 301}, {"userout2", 302}, {"userout3", 303},
    {"userout4", 304},       {"markinprogress", 305}, {"error", 306}, {"busy", 307},
};

const NamedNumber kPorts[] = {
    {"auxiliaryin", kAuxiliaryInputPort},   {"systemstatus", kSystemStatusPort},
    {"auxiliaryout", kAuxiliaryOutputPort}, {"laserdigital", kLaserDigitalPort},
    {"analogout1", kAnalogOut1Port},        {"analogout2", kAnalogOut2Port},
};

// Levels and edges share one range, 0 to 3, because io.waitforio takes either kind in the same
// argument.
const NamedNumber kTriggerLevels[] = {{"low", 0}, {"high", 1}};
const NamedNumber kTriggerEdges[] = {{"rising", 2}, {"falling", 3}};

// The hardware registers by name, each 2000 plus its index.
const NamedNumber kRegisterPorts[] = {
    {"CurrentCmd", 2015},      {"CurrentCmdCount", 2016}, {"CurrentServo", 2017},
    {"CurrentDacX", 2018},     {"CurrentDacY", 2019},     {"CurrentDacZ", 2020},
    {"CurrentT1Dac", 2021},    {"CurrentT2Dac", 2022},    {"CurrentXy2Ctrl", 2023},
    {"CurrentXy2Chan1", 2024}, {"CurrentXy2Chan2", 2025}, {"CurrentXy2Chan3", 2026},
    {"CurrentXy2Stat", 2027},  {"CurrentLsrCtrl", 2028},  {"CurrentLsrPower", 2029},
    {"CurrentLsrFreq", 2030},  {"CurrentMotf", 2031},     {"CurrentDIO", 2032},
    {"CurrentArmGpIO", 2033},  {"CurrentTimestamp", 2034}, {"CurrentVectX", 2037},
    {"CurrentVectY", 2038},    {"CurrentVectZ", 2039},    {"AuxspiAnaIn", 2042},
    {"AuxspiDigIO", 2043},
};

// N is deduced from the array, so a new row needs no count changed.
template <size_t N>
void SetMembers(lua_State* L, const NamedNumber (&members)[N]) {
  for (const NamedNumber& member : members) SetEnumMember(L, member.name, member.value);
}

// Sixteen members <prefix>0 to <prefix>15 numbered first, first + 1, ...
void SetNumberedMembers(lua_State* L, const char* prefix, int first) {
  for (int k = 0; k < 16; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", prefix, k);
    SetEnumMember(L, name, static_cast<float>(first + k));
  }
}

// Moves the table on top of the stack into the table below it as member `name`, raw.
void AdoptTable(lua_State* L, const char* name) {
  // From parent, table the stack becomes parent, table, name and then parent, name, table. The raw
  // set pops the last two and leaves the parent on top for the next step.
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, -3);
}

// Serves as the write handler too, which is why assigning to port.advanced gives the same message
// as reading an unknown name.
int RefuseRegisterName(lua_State* L) {
  return RaiseFormattedError(L, "'%s' is not a member of '%s'", KeyText(L), kAdvancedTypeName);
}

// __index (t, k) of port.advanced: the first read of a table that is still empty fills it;
// after that the handler sees only names that the table does not hold.
int FillRegisterNames(lua_State* L) {
  // A nil key asks lua_next for the first entry. It returns 0 and pushes nothing if the table is
  // empty, so t and k stay at 1 and 2.
  lua_pushnil(L);
  if (lua_next(L, 1) != 0) return RefuseRegisterName(L);
  lua_pushvalue(L, 1);
  SetMembers(L, kRegisterPorts);
  lua_pop(L, 1);
  // The lookup is raw because an ordinary one would enter this handler again for a missing name.
  lua_pushvalue(L, 2);
  lua_rawget(L, 1);
  if (lua_isnil(L, -1)) return RefuseRegisterName(L);
  return 1;
}

void PushRegisterPortTable(lua_State* L) {
  lua_newtable(L);
  SetAccessMetatable(L, "_portadvancedmeta", FillRegisterNames, RefuseRegisterName);
}

void RegisterPinTable(lua_State* L) {
  lua_newtable(L);  // pin

  lua_newtable(L);  // pin.din
  SetMembers(L, kDigitalInputs);
  lua_newtable(L);
  SetNumberedMembers(L, "in", kFirstAuxiliaryInputPin);
  MakeEnumTable(L, "_pininauxiliarymeta", "Pin.Din.Auxiliary");
  AdoptTable(L, "auxiliary");
  // Runs once auxiliary is in place, so the finished table holds its inputs and its inner table
  // together.
  MakeEnumTable(L, "_pininmeta", "Pin.Din");
  AdoptTable(L, "din");

  lua_newtable(L);  // pin.dout
  SetMembers(L, kDigitalOutputs);
  lua_newtable(L);
  SetNumberedMembers(L, "out", kFirstAuxiliaryOutputPin);
  MakeEnumTable(L, "_pinoutauxiliarymeta", "Pin.Dout.Auxiliary");
  AdoptTable(L, "auxiliary");
  MakeEnumTable(L, "_pinoutmeta", "Pin.Dout");
  AdoptTable(L, "dout");

  MakeEnumTable(L, "_pinmeta", "Pin");
  lua_setglobal(L, "pin");
}

void RegisterPortTable(lua_State* L) {
  lua_newtable(L);
  SetMembers(L, kPorts);
  // Not passed to MakeEnumTable, because it brings its own read and write handlers.
  PushRegisterPortTable(L);
  AdoptTable(L, "advanced");
  MakeEnumTable(L, "_portmeta", "Port");
  lua_setglobal(L, "port");
}

void RegisterTriggerTable(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  SetMembers(L, kTriggerLevels);
  MakeEnumTable(L, "_triggerlevelmeta", "Trigger.Level");
  AdoptTable(L, "level");
  lua_newtable(L);
  SetMembers(L, kTriggerEdges);
  MakeEnumTable(L, "_triggeredgemeta", "Trigger.Edge");
  AdoptTable(L, "edge");
  MakeEnumTable(L, "_triggermeta", "Trigger");
  lua_setglobal(L, "trigger");
}

}  // namespace

void RegisterIoTables(lua_State* L) {
  RegisterPinTable(L);
  RegisterPortTable(L);
  RegisterTriggerTable(L);
  RegisterInterlocksTable(L);
}

}  // namespace vantrel
