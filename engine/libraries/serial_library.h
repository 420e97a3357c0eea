// The serial ports of a job script: `io.opencomport(name)` gives a ComPort object, a table whose
// raw field `_userdata` owns the device (serial_device.h) and whose closures `read`, `write` and
// `close` are called with a dot:
//
//   local port = io.opencomport("COM1")      115200 baud, 8 data bits, no parity, 1 stop bit,
//   port.baud = baud.br9600                   no flow control, 500 ms time-outs
//   port.write("text"[, timeout]) -> bytes written
//   port.read(count[, timeout]) -> string, or nil when nothing arrived
//   port.close()
//
// The line settings baud, data, parity, stopbits and flowcontrol are write-only members. The
// device is closed by close() or, at the latest, when the script state is closed.
#ifndef VANTREL_ENGINE_LIBRARIES_SERIAL_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_SERIAL_LIBRARY_H_

#include <cstddef>

struct lua_State;

namespace vantrel {

// The largest count one read may ask for; larger and negative counts are refused.
inline constexpr size_t kMaxSerialReadCount = 1 << 20;

// Adds opencomport to the global table `io` (created if absent).
void RegisterSerialFunctions(lua_State* L);

// The enumeration tables `baud`, `parity` and `flowcontrol`, plain tables without a metatable.
void RegisterSerialTables(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_SERIAL_LIBRARY_H_
