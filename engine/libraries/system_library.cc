#include "engine/libraries/system_library.h"

#include "engine/libraries/time_library.h"
#include "engine/stream/command_stream.h"
#include "lua.hpp"

namespace vantrel {
namespace {

// system.flush (): hands every waiting command record to the device now.
int FlushFunction(lua_State*) {
  GetCommandStream().Flush();
  return 0;
}

// system.setinterlockhandler (f): the function that runs, with the pin name, when an interlock
// trips (interrupts.h).
int SetInterlockHandlerFunction(lua_State* L) {
  if (lua_gettop(L) != 1) return luaL_error(L, "Interlock handler function is expected");
  luaL_argcheck(L, lua_isfunction(L, 1), 1, "A function is expected");
  lua_setglobal(L, "_interlockhandlerfunction");
  return 0;
}

const luaL_Reg kSystemFunctions[] = {
    {"flush", FlushFunction},
    {"devicetype", DeviceTypeFunction},
    {"setinterlockhandler", SetInterlockHandlerFunction},
    {nullptr, nullptr},
};

}  // namespace

void RegisterSystemLibrary(lua_State* L) {
  luaL_register(L, "system", kSystemFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
