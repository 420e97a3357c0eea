#include "engine/libraries/serial_library.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/script_conventions.h"
#include "engine/libraries/serial_device.h"
#include "lua.hpp"

// Errors unwind with longjmp: the functions below keep no object with a destructor alive across
// a call that may raise. The device itself lives in its userdata and is destroyed by __gc.

namespace vantrel {
namespace {

constexpr const char* kUserMeta = "_rs232usermeta";
constexpr const char* kObjectMeta = "_rs232meta";
constexpr const char* kInvalidArguments = "Invalid arguments passed";

// The userdata of a port. A script can reach __gc through getmetatable and call it early, so
// the finaliser leaves the box marked dead and every later use sees a closed port.
struct DeviceBox {
  SerialDevice device;
  bool alive = true;
};

// A write-only line setting: its accepted range, its refusal and what it sets.
struct LineSetting {
  const char* name;
  int32_t lowest;
  int32_t highest;
  const char* refusal;
  uint32_t (*apply)(SerialDevice& device, int32_t value);
};

const LineSetting kLineSettings[] = {
    {"baud", 0, 4, "Invalid baud rate.",
     [](SerialDevice& d, int32_t v) { return d.SetBaud(static_cast<uint32_t>(v)); }},
    {"flowcontrol", 0, 2, "Invalid flow control.",
     [](SerialDevice& d, int32_t v) { return d.SetFlowControl(static_cast<uint32_t>(v)); }},
    {"parity", 0, 2, "Invalid parity.",
     [](SerialDevice& d, int32_t v) { return d.SetParity(static_cast<uint32_t>(v)); }},
    // 2 passes the script's check and is refused by the device, silently.
    {"stopbits", 0, 2, "Invalid stop bits.",
     [](SerialDevice& d, int32_t v) { return d.SetStopBits(static_cast<uint32_t>(v)); }},
    {"data", 5, 8, "Invalid data bits.",
     [](SerialDevice& d, int32_t v) { return d.SetDataBits(static_cast<uint32_t>(v - 5)); }},
};

DeviceBox* ToDeviceBox(lua_State* L, int index) {
  return static_cast<DeviceBox*>(ToScriptObject(L, index, kUserMeta));
}

// Pushes the `_userdata` of the object at index (kept on the stack, so that nothing the call
// runs can collect it) and returns its device, or null when there is no live one.
SerialDevice* PushObjectDevice(lua_State* L, int object) {
  if (!lua_istable(L, object)) {
    lua_pushnil(L);
    return nullptr;
  }
  lua_pushliteral(L, "_userdata");
  lua_rawget(L, object);
  DeviceBox* box = ToDeviceBox(L, -1);
  return box != nullptr && box->alive ? &box->device : nullptr;
}

int RaiseDeviceError(lua_State* L, uint32_t code) {
  const char* text = SerialErrorText(code);
  return luaL_error(L, "%s", text != nullptr ? text : "unknown error");
}

// A time-out argument in milliseconds: a number from 0 to 2^32 - 1, truncated.
uint32_t CheckTimeout(lua_State* L, int index) {
  double value = std::trunc(luaL_checknumber(L, index));
  if (!(value >= 0 && value <= 4294967295.0)) luaL_error(L, "%s", kInvalidArguments);
  return TruncateTo<uint32_t>(value);
}

// After a wait: lets a pause, interlock or stop that came meanwhile act.
void AfterWait(lua_State* L) { ActOnControlRequests(L); }

const std::atomic<bool>* StopFlag() { return &GetJobContext().StopRequested; }

int PortRead(lua_State* L) {
  const int arguments = lua_gettop(L);
  if (arguments != 1 && arguments != 2) return luaL_error(L, "%s", kInvalidArguments);
  double count = std::trunc(luaL_checknumber(L, 1));
  uint32_t timeout = arguments == 2 ? CheckTimeout(L, 2) : 0;
  if (!(count >= 0 && count <= static_cast<double>(kMaxSerialReadCount))) {
    return luaL_error(L, "Read count must be from 0 to %d", static_cast<int>(kMaxSerialReadCount));
  }
  SerialDevice* device = PushObjectDevice(L, lua_upvalueindex(1));
  if (device == nullptr || !device->is_open()) return luaL_error(L, "Port closed");
  const size_t wanted = TruncateTo<size_t>(count);
  void* buffer = lua_newuserdata(L, wanted);
  size_t got = 0;
  uint32_t code = arguments == 2 ? device->Read(buffer, wanted, &got, timeout, StopFlag())
                                 : device->Read(buffer, wanted, &got, StopFlag());
  if (code != kSerialNoError) return RaiseDeviceError(L, code);
  AfterWait(L);
  if (got == 0) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, static_cast<const char*>(buffer), got);
  }
  return 1;
}

int PortWrite(lua_State* L) {
  const int arguments = lua_gettop(L);
  if (arguments != 1 && arguments != 2) return luaL_error(L, "%s", kInvalidArguments);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  uint32_t timeout = arguments == 2 ? CheckTimeout(L, 2) : 0;
  SerialDevice* device = PushObjectDevice(L, lua_upvalueindex(1));
  if (device == nullptr || !device->is_open()) return luaL_error(L, "Port closed");
  size_t written = 0;
  uint32_t code = arguments == 2 ? device->Write(text, length, &written, timeout, StopFlag())
                                 : device->Write(text, length, &written, StopFlag());
  if (code != kSerialNoError) return RaiseDeviceError(L, code);
  AfterWait(L);
  lua_pushnumber(L, static_cast<lua_Number>(written));
  return 1;
}

int PortClose(lua_State* L) {
  SerialDevice* device = PushObjectDevice(L, lua_upvalueindex(1));
  if (device == nullptr || !device->is_open()) return luaL_error(L, "Port is already closed");
  uint32_t code = device->Close();
  if (code != kSerialNoError) return RaiseDeviceError(L, code);
  return 0;
}

const LineSetting* FindLineSetting(lua_State* L, int key) {
  if (lua_type(L, key) != LUA_TSTRING) return nullptr;
  const char* name = lua_tostring(L, key);
  for (const LineSetting& setting : kLineSettings) {
    if (strcasecmp(setting.name, name) == 0) return &setting;
  }
  return nullptr;
}

int RefuseMember(lua_State* L) {
  return RefuseMemberKey(L, "ComPort");
}

// __index: only absent members get here (the functions and `_userdata` are raw fields).
int ObjectIndex(lua_State* L) {
  if (FindLineSetting(L, 2) != nullptr) {
    return luaL_error(L, "'%s' is a write only member", KeyText(L));
  }
  return RefuseMember(L);
}

// __newindex: sets a line setting. The device's answer is not looked at: a closed port or a
// value the device refuses changes nothing, silently.
int ObjectNewIndex(lua_State* L) {
  const LineSetting* setting = FindLineSetting(L, 2);
  if (setting == nullptr) return RefuseMember(L);
  double value = lua_isnumber(L, 3) ? lua_tonumber(L, 3) : NAN;
  if (!(value == std::trunc(value) && value >= setting->lowest && value <= setting->highest)) {
    return luaL_error(L, "%s", setting->refusal);
  }
  if (SerialDevice* device = PushObjectDevice(L, 1)) {
    setting->apply(*device, TruncateToInt32(value));
  }
  return 0;
}

int FinalizeDevice(lua_State* L) {
  DeviceBox* box = ToDeviceBox(L, 1);
  if (box == nullptr || !box->alive) return 0;
  if (box->device.is_open()) box->device.Close();
  box->alive = false;
  box->device.~SerialDevice();
  return 0;
}

void PushMetatable(lua_State* L, const char* name, const luaL_Reg* handlers) {
  if (luaL_newmetatable(L, name)) {
    for (; handlers->name != nullptr; ++handlers) {
      lua_pushcfunction(L, handlers->func);
      lua_setfield(L, -2, handlers->name);
    }
  }
}

const luaL_Reg kUserHandlers[] = {{"__gc", FinalizeDevice}, {nullptr, nullptr}};
const luaL_Reg kObjectHandlers[] = {
    {"__index", ObjectIndex}, {"__newindex", ObjectNewIndex}, {nullptr, nullptr}};
const luaL_Reg kObjectFunctions[] = {
    {"read", PortRead}, {"write", PortWrite}, {"close", PortClose}, {nullptr, nullptr}};

int OpenComPort(lua_State* L) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  PushMetatable(L, kUserMeta, kUserHandlers);
  const int user_meta = lua_gettop(L);
  PushMetatable(L, kObjectMeta, kObjectHandlers);
  const int object_meta = lua_gettop(L);

  // SerialDevice holds nothing to release until it is opened, so the moment before __gc is in
  // place (an allocation failure could end the call there) loses nothing.
  DeviceBox* box = new (lua_newuserdata(L, sizeof(DeviceBox))) DeviceBox();
  lua_pushvalue(L, user_meta);
  lua_setmetatable(L, -2);
  const int user = lua_gettop(L);

  lua_newtable(L);
  const int object = lua_gettop(L);
  lua_pushvalue(L, user);
  lua_setfield(L, object, "_userdata");
  for (const luaL_Reg* f = kObjectFunctions; f->name != nullptr; ++f) {
    lua_pushvalue(L, object);
    lua_pushcclosure(L, f->func, 1);
    lua_setfield(L, object, f->name);
  }
  lua_pushvalue(L, object_meta);
  lua_setmetatable(L, object);

  box->device.SetPortName(std::string_view(name, length));
  uint32_t code = box->device.Open();
  if (code != kSerialNoError) return RaiseDeviceError(L, code);
  return 1;
}

const luaL_Reg kIoSerialFunctions[] = {{"opencomport", OpenComPort}, {nullptr, nullptr}};

void SetTable(lua_State* L, const char* global, std::initializer_list<const char*> members) {
  lua_newtable(L);
  float value = 0;
  for (const char* member : members) AssignEnumMember(L, member, value++);
  lua_setglobal(L, global);
}

}  // namespace

void RegisterSerialFunctions(lua_State* L) {
  luaL_register(L, "io", kIoSerialFunctions);
  lua_pop(L, 1);
}

void RegisterSerialTables(lua_State* L) {
  SetTable(L, "baud", {"br9600", "br19200", "br38400", "br57600", "br115200"});
  SetTable(L, "parity", {"none", "odd", "even"});
  SetTable(L, "flowcontrol", {"off", "on", "xonxoff"});
}

}  // namespace vantrel
