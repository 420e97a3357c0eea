// The `bitconverter` library: numbers read from and written to ByteArray bytes in either byte
// order, for the binary messages of files, serial ports and sockets.
//
// toshort, toint, tofloat, todouble (bytes, index [, littleendian]) read 2, 4, 4 or 8 bytes at
// the 1-based index of a ByteArray (toshort unsigned, toint signed 32-bit, the others IEEE 754);
// getbytesfromshort, getbytesfromint, getbytesfromfloat, getbytesfromdouble (value
// [, littleendian]) return a new ByteArray of the value's bytes. The byte-order flag is read only
// as the last of exactly three (to...) or two (getbytesfrom...) arguments; little-endian is the
// default. Reads never change the source array and never leave it.
#ifndef VANTREL_ENGINE_LIBRARIES_BITCONVERTER_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_BITCONVERTER_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds the eight functions to the global table `bitconverter` (created if absent). Registering
// again changes nothing.
void RegisterBitConverterLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_BITCONVERTER_LIBRARY_H_
