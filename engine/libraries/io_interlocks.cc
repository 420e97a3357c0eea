#include "engine/libraries/io_interlocks.h"

#include <strings.h>

#include <optional>

#include "engine/core/script_conventions.h"
#include "engine/libraries/formatted_error.h"
#include "engine/libraries/io_arguments.h"
#include "engine/libraries/io_pins.h"
#include "link/kestrum.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

namespace vantrel {
namespace {

constexpr char kNotAnInterlockPin[] = "#1 Argument should be a interlock pin";
constexpr uint32_t kMasterEnableBit = 1u << 4;

// Reads the configuration, lets change alter it and writes it back. A failed read gives all
// ones, which is taken as the configuration like any other value.
template <typename Change>
void ChangeInterlocks(Change change) {
  InterlockMasks masks = MasksOfRegister(static_cast<uint32_t>(GetRegister(kInterlockRegister)));
  change(&masks);
  SetInterlockEnable(static_cast<int>(masks.enable),
                     static_cast<int>(masks.assert_on_current_flow));
}

void SetBit(uint32_t* mask, uint32_t bit, bool on) { *mask = on ? *mask | bit : *mask & ~bit; }

// The mask bit of the interlock pin that is argument 1.
uint32_t CheckInterlockPin(lua_State* L) {
  std::optional<int64_t> pin = TruncatedArgument(L, 1);
  if (!pin || !IsInterlockPin(*pin)) {
    return static_cast<uint32_t>(RaiseScriptError(L, kNotAnInterlockPin));
  }
  return 1u << (*pin - kFirstInterlockPin);
}

// interlocks.enable (pin, flag)
int EnableFunction(lua_State* L) {
  uint32_t bit = CheckInterlockPin(L);
  bool on = luaL_checkboolean(L, 2) != 0;
  ChangeInterlocks([&](InterlockMasks* m) { SetBit(&m->enable, bit, on); });
  return 0;
}

// interlocks.assertoncurrentflow (pin, flag)
int AssertOnCurrentFlowFunction(lua_State* L) {
  uint32_t bit = CheckInterlockPin(L);
  bool on = luaL_checkboolean(L, 2) != 0;
  ChangeInterlocks([&](InterlockMasks* m) { SetBit(&m->assert_on_current_flow, bit, on); });
  return 0;
}

bool IsMasterEnable(lua_State* L) {
  return lua_type(L, 2) == LUA_TSTRING && strcasecmp(lua_tostring(L, 2), "masterenable") == 0;
}

int RefuseMember(lua_State* L) {
  return RaiseFormattedError(L, "'%s' is not a member of 'Interlocks'", KeyText(L));
}

// __index (t, k): the table holds its functions; masterenable can only be written.
int ReadMember(lua_State* L) {
  if (!IsMasterEnable(L)) return RefuseMember(L);
  return RaiseFormattedError(L, "'%s' is write only member of 'Interlocks'", KeyText(L));
}

// __newindex (t, k, v)
int WriteMember(lua_State* L) {
  if (!IsMasterEnable(L)) return RefuseMember(L);
  bool on = luaL_checkboolean(L, 3) != 0;
  ChangeInterlocks([&](InterlockMasks* m) { SetBit(&m->enable, kMasterEnableBit, on); });
  return 0;
}

}  // namespace

InterlockMasks MasksOfRegister(uint32_t interlock_register) {
  return InterlockMasks{interlock_register >> 8 & 0x1F, interlock_register >> 4 & 0xF};
}

void RegisterInterlocksTable(lua_State* L) {
  lua_newtable(L);
  // Raw: a plain assignment of an absent key would go to the write handler.
  lua_pushliteral(L, "enable");
  lua_pushcfunction(L, EnableFunction);
  lua_rawset(L, -3);
  lua_pushliteral(L, "assertoncurrentflow");
  lua_pushcfunction(L, AssertOnCurrentFlowFunction);
  lua_rawset(L, -3);
  SetAccessMetatable(L, "_interlocktablemeta", ReadMember, WriteMember);
  lua_setglobal(L, "interlocks");
}

}  // namespace vantrel
