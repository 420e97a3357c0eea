// The global tables that name the io library's numbers: `pin` (pin.din, pin.din.auxiliary,
// pin.dout, pin.dout.auxiliary), `port` (with port.advanced, the hardware registers), `trigger`
// (trigger.level, trigger.edge) and `interlocks` (io_interlocks.h). The names are conveniences:
// scripts may pass the numbers themselves.
//
// Every table but port.advanced and interlocks is an enumeration table (script_conventions.h).
// port.advanced is empty until a script first reads a member; that read fills it with the
// register names, and it takes no new members.
#ifndef VANTREL_ENGINE_LIBRARIES_IO_TABLES_H_
#define VANTREL_ENGINE_LIBRARIES_IO_TABLES_H_

struct lua_State;

namespace vantrel {

// Builds the four tables and stores them as globals.
void RegisterIoTables(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_IO_TABLES_H_
