// The `io` library: digital and analog outputs and input waits, queued as command records in
// stream order with the marking around them, and reads of pins, ports and registers, taken from
// the live hardware registers when the script calls them.
//
//   io.writedigital(pin or port, value)   CmdDigitalOut, output number = script number - 300
//   io.writeanalog(port, value)           CmdAnalogOut, channel 0 or 1
//   io.waitforio(input, trigger, a, b)    CmdWaitForInput; a and b go to the hardware unchanged
//   io.readpin(pin) -> boolean, io.readport(port) -> number, io.readregister(index) -> number
//
// Every misuse raises a script error before anything is queued.
#ifndef VANTREL_ENGINE_LIBRARIES_IO_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_IO_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds the functions to the global table `io` (created if absent; the serial ports and the
// preloaded jobs add theirs to the same table).
void RegisterIoLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_IO_LIBRARY_H_
