// The `bitop` library: bitwise operations, shifts, rotations and byte swaps on 32-bit integers.
//
// Arguments are taken as 32-bit patterns (truncated toward zero, modulo 2^32, so 0xFFFFFFFF and
// -1 are the same), and results are signed 32-bit integers: a result with bit 31 set is
// negative. Bits are numbered 0 (least significant) to 31.
//
// setbit (value, position, flag), getbit (value, position); band, bor, bxor (value, ...) of one
// or more values; bnot (value); shiftleft, shiftright (arithmetic), rotateleft, rotateright
// (value, count); toggleendianness16 (value) swaps the two low bytes and drops the rest,
// toggleendianness32 (value) reverses all four. shiftleft, shiftright and rotateleft use the count
// modulo 256, and a shift by 32 or more shifts everything out, so rotateleft rotates only for
// counts 0 to 32 and gives 0 for 33 to 255; rotateright rotates by the count modulo 32.
#ifndef VANTREL_ENGINE_LIBRARIES_BITOP_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_BITOP_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds the twelve functions to the global table `bitop` (created if absent).
void RegisterBitopLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_BITOP_LIBRARY_H_
