// The global `interlocks`: interlocks.enable(pin, flag), interlocks.assertoncurrentflow(pin,
// flag) and the write-only member interlocks.masterenable = flag. Each change reads the
// hardware's interlock configuration (register 1), changes one bit and writes the whole
// configuration back through the device link at once; nothing goes through the command stream.
#ifndef VANTREL_ENGINE_LIBRARIES_IO_INTERLOCKS_H_
#define VANTREL_ENGINE_LIBRARIES_IO_INTERLOCKS_H_

#include <cstdint>

struct lua_State;

namespace vantrel {

// The interlock configuration as SetInterlockEnable takes it.
struct InterlockMasks {
  uint32_t enable;  // interlocks 1-4 in bits 0-3, the master enable in bit 4
  uint32_t assert_on_current_flow;  // interlocks 1-4 in bits 0-3
};

// The masks held in the interlock configuration register: enable in bits 8-12, assert on
// current flow in bits 4-7.
InterlockMasks MasksOfRegister(uint32_t interlock_register);

// Builds the table with its metatable "_interlocktablemeta" and stores it as the global
// `interlocks`.
void RegisterInterlocksTable(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_IO_INTERLOCKS_H_
