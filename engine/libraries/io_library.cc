#include "engine/libraries/io_library.h"

#include <cstdint>
#include <optional>

#include "engine/core/float_conversion.h"
#include "engine/core/script_conventions.h"
#include "engine/libraries/io_arguments.h"
#include "engine/libraries/io_pins.h"
#include "engine/stream/command_stream.h"
#include "formats/command_builder.h"
#include "link/kestrum.h"
#include "lua.hpp"

namespace vantrel {
namespace {

constexpr char kInvalidPort[] = "Specified port is invalid";
constexpr char kInvalidRegister[] = "Specified register is invalid";
constexpr char kInvalidTrigger[] = "Specified trigger is invalid";
constexpr char kNotZeroOrOne[] = "Value should be 0 or 1";
constexpr char kOutOf255[] =
    "Value should be greater than or equal to 0 and less then or equal to 255";
constexpr char kOutOf4095[] =
    "Value should be greater than or equal to 0 and less then or equal to 4095";
constexpr char kOutOf65535[] =
    "Value should be greater than or equal to 0 and less then or equal to 65535";
constexpr char kOutOf32Bits[] =
    "Value should be greater than or equal to 0 and less then or equal to 4294967295";
constexpr char kBusyIsAutomatic[] =
    "'Pin.Out.Busy' pin is set and cleared automatically. 'Io.WriteDigital' cannot change it's "
    "value";

// Output numbers of CmdDigitalOut (script numbers minus 300).
constexpr double kBusyOutput = 7;
constexpr double kSystemStatusOutput = kSystemStatusPort - kFirstOutputPin;
constexpr double kAuxiliaryPortOutput = kAuxiliaryOutputPort - kFirstOutputPin;
constexpr double kLaserDigitalOutput = kLaserDigitalPort - kFirstOutputPin;

constexpr int kTriggerFallingEdge = 3;

// The register's 32 bits as the hardware holds them (a failed read gives all ones).
uint32_t RegisterBits(int index) { return static_cast<uint32_t>(GetRegister(index)); }

void PushRegisterNumber(lua_State* L, int index) {
  lua_pushnumber(L, static_cast<lua_Number>(GetRegister(index)));
}

void AppendRecord(const CommandRecordBuffer& record, size_t size) {
  GetCommandStream().AppendRecord(record, size);
}

// io.readregister (index)
int ReadRegisterFunction(lua_State* L) {
  std::optional<int64_t> index = TruncatedArgument(L, 1);
  if (!index || *index < 0 || *index >= kRegisterCount) {
    return RaiseScriptError(L, kInvalidRegister);
  }
  PushRegisterNumber(L, static_cast<int>(*index));
  return 1;
}

// io.readpin (pin)
int ReadPinFunction(lua_State* L) {
  std::optional<int64_t> pin = TruncatedArgument(L, 1);
  std::optional<PinLocation> at = pin ? LocatePin(*pin) : std::nullopt;
  if (!at) return RaiseScriptError(L, kInvalidPort);
  lua_pushboolean(L, (RegisterBits(at->reg) >> at->bit & 1u) != 0);
  return 1;
}

// io.readport (port). Besides the output ports, the auxiliary input port and the register
// ports of port.advanced read what their names say; every other number is refused.
int ReadPortFunction(lua_State* L) {
  std::optional<int64_t> port = TruncatedArgument(L, 1);
  if (!port) return RaiseScriptError(L, kInvalidPort);
  switch (*port) {
    case kAuxiliaryInputPort:
      lua_pushnumber(L, RegisterBits(kAuxiliaryIoRegister) & 0xFFFFu);
      return 1;
    case kSystemStatusPort: PushRegisterNumber(L, kDigitalIoRegister); return 1;
    case kAuxiliaryOutputPort:
      lua_pushnumber(L, RegisterBits(kAuxiliaryIoRegister) >> 16);
      return 1;
    case kLaserDigitalPort: PushRegisterNumber(L, kLaserDigitalRegister); return 1;
    case kAnalogOut1Port: lua_pushnumber(L, RegisterBits(kAnalogOut1Register) & 0xFFFu); return 1;
    case kAnalogOut2Port: lua_pushnumber(L, RegisterBits(kAnalogOut2Register) & 0xFFFu); return 1;
    default: break;
  }
  if (*port >= kFirstRegisterPort && *port < kFirstRegisterPort + kRegisterCount) {
    PushRegisterNumber(L, static_cast<int>(*port - kFirstRegisterPort));
    return 1;
  }
  return RaiseScriptError(L, kInvalidPort);
}

// Why value v cannot go to output n (a script number minus 300), or null when it can.
const char* DigitalOutRefusal(double n, double v) {
  if ((n >= 0 && n <= 6) || (n >= 16 && n <= 31)) {
    return v == 0 || v == 1 ? nullptr : kNotZeroOrOne;
  }
  if (n == kSystemStatusOutput || n == kLaserDigitalOutput) {
    return v >= 0 && v <= 255 ? nullptr : kOutOf255;
  }
  if (n == kAuxiliaryPortOutput) return v >= 0 && v <= 65535 ? nullptr : kOutOf65535;
  if (n == kBusyOutput) return kBusyIsAutomatic;
  return kInvalidPort;
}

// io.writedigital (pin or port, value)
int WriteDigitalFunction(lua_State* L) {
  if (!lua_isnumber(L, 1)) return RaiseScriptError(L, kInvalidPort);
  double n = lua_tonumber(L, 1) - kFirstOutputPin;
  double v = luaL_checknumber(L, 2);
  if (const char* refusal = DigitalOutRefusal(n, v)) return RaiseScriptError(L, refusal);
  CommandRecordBuffer record;
  AppendRecord(record, BuildLayoutD(&record, kCmdDigitalOut, TruncateTo<uint16_t>(n),
                                    TruncateTo<uint16_t>(v)));
  return 0;
}

// io.writeanalog (port, value): the value is checked before the port.
int WriteAnalogFunction(lua_State* L) {
  double v = luaL_checknumber(L, 2);
  if (!(v >= 0 && v <= 4095)) return RaiseScriptError(L, kOutOf4095);
  if (!lua_isnumber(L, 1)) return RaiseScriptError(L, kInvalidPort);
  double c = lua_tonumber(L, 1) - kAnalogOut1Port;
  if (c != 0 && c != 1) return RaiseScriptError(L, kInvalidPort);
  CommandRecordBuffer record;
  AppendRecord(record, BuildLayoutD(&record, kCmdAnalogOut, TruncateTo<uint16_t>(c),
                                    TruncateTo<uint16_t>(v)));
  return 0;
}

// A 32-bit hardware parameter of waitforio, passed through unchanged.
uint32_t CheckHardwareValue(lua_State* L, int index) {
  luaL_checknumber(L, index);
  std::optional<int64_t> value = TruncatedArgument(L, index);
  if (!value || *value < 0 || *value > 0xFFFFFFFF) {
    return static_cast<uint32_t>(RaiseScriptError(L, kOutOf32Bits));
  }
  return static_cast<uint32_t>(*value);
}

// io.waitforio (input, trigger, a, b). The input and trigger share one 16-bit field, so both
// are checked whole: a larger number would wait for another condition than the one named.
int WaitForIoFunction(lua_State* L) {
  std::optional<int64_t> input = TruncatedArgument(L, 1);
  if (!input || !IsInputPin(*input)) return RaiseScriptError(L, kInvalidPort);
  luaL_checknumber(L, 2);
  std::optional<int64_t> trigger = TruncatedArgument(L, 2);
  if (!trigger || *trigger < 0 || *trigger > kTriggerFallingEdge) {
    return RaiseScriptError(L, kInvalidTrigger);
  }
  uint32_t a = CheckHardwareValue(L, 3);
  uint32_t b = CheckHardwareValue(L, 4);
  uint16_t condition = static_cast<uint16_t>(*input | *trigger << 8);
  CommandRecordBuffer record;
  AppendRecord(record, BuildLayoutE(&record, kCmdWaitForInput, condition, a, b));
  return 0;
}

// opencomport, preloadjob and preloadvectorimage join this table from their own libraries.
const luaL_Reg kIoFunctions[] = {
    {"writedigital", WriteDigitalFunction},
    {"writeanalog", WriteAnalogFunction},
    {"readport", ReadPortFunction},
    {"readpin", ReadPinFunction},
    {"readregister", ReadRegisterFunction},
    {"waitforio", WaitForIoFunction},
    {nullptr, nullptr},
};

}  // namespace

void RegisterIoLibrary(lua_State* L) {
  luaL_register(L, "io", kIoFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
