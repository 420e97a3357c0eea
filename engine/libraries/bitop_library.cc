/*
 * Gives scripts bitwise operations on 32-bit patterns. Operands come in through CheckInt32Bits,
 * mostly as unsigned values by way of Bits, and integer results leave through PushBits, which
 * makes them signed. The and, or and xor functions share Fold, while the shifts and rotateleft
 * share a count rule that allows counts beyond 31.
 */
#include "engine/libraries/bitop_library.h"

#include <bit>
#include <cstdint>

#include "engine/libraries/integer_arguments.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

namespace vantrel {
namespace {

uint32_t Bits(lua_State* L, int arg) { return static_cast<uint32_t>(CheckInt32Bits(L, arg)); }

int PushBits(lua_State* L, uint32_t bits) {
  // Without the cast a full pattern would reach the script as 4294967295 instead of -1.
  lua_pushnumber(L, static_cast<int32_t>(bits));
  return 1;
}

// Shifts in which 32 or more moves every bit out.
uint32_t ShiftLeft(uint32_t value, uint32_t count) { return count < 32 ? value << count : 0; }
// The test is needed because C++ leaves shifting a 32-bit value by 32 or more undefined.
uint32_t ShiftRightLogical(uint32_t value, uint32_t count) {
  return count < 32 ? value >> count : 0;
}

// The count of shiftleft, shiftright and rotateleft: its low 8 bits.
uint32_t ByteCount(lua_State* L) { return Bits(L, 2) & 0xFFu; }

// The bit position of setbit and getbit, 0 to 31.
int BitPosition(lua_State* L) {
  // Saturating keeps 4294967296 out of range; taken modulo 2^32 it would become 0 and pass.
  const int32_t position = CheckSaturatedInt32(L, 2);
  luaL_argcheck(L, position >= 0 && position <= 31, 2, "Bit position should be within 0, 31");
  return position;
}

int SetBit(lua_State* L) {
  const uint32_t value = Bits(L, 1);
  // Checks the position before the flag is read, so a bad position is reported even when the flag
  // is missing.
  const uint32_t mask = 1u << BitPosition(L);
  return PushBits(L, luaL_checkboolean(L, 3) ? value | mask : value & ~mask);
}

int GetBit(lua_State* L) {
  const uint32_t value = Bits(L, 1);
  lua_pushboolean(L, (value >> BitPosition(L)) & 1u);
  return 1;
}

// Argument 1 is the starting value, so a single argument comes back as its signed 32-bit form and
// a call with none raises an error.
template <typename Combine>
int Fold(lua_State* L, Combine combine) {
  uint32_t result = Bits(L, 1);
  for (int arg = 2; arg <= lua_gettop(L); ++arg) result = combine(result, Bits(L, arg));
  return PushBits(L, result);
}

int And(lua_State* L) {
  return Fold(L, [](uint32_t a, uint32_t b) { return a & b; });
}

int Or(lua_State* L) {
  return Fold(L, [](uint32_t a, uint32_t b) { return a | b; });
}

int Xor(lua_State* L) {
  return Fold(L, [](uint32_t a, uint32_t b) { return a ^ b; });
}

int Not(lua_State* L) { return PushBits(L, ~Bits(L, 1)); }

int ShiftLeftFunction(lua_State* L) { return PushBits(L, ShiftLeft(Bits(L, 1), ByteCount(L))); }

int ShiftRightFunction(lua_State* L) {
  const int32_t value = CheckInt32Bits(L, 1);
  const uint32_t count = ByteCount(L);
  // An arithmetic shift fills with the sign bit, so large counts leave only the sign: -8 gives -1
  // and 8 gives 0.
  if (count >= 32) return PushBits(L, value < 0 ? 0xFFFFFFFFu : 0u);
  return PushBits(L, static_cast<uint32_t>(value >> count));
}

// (value >>> (32 - count) mod 256) OR (value << count mod 256): a rotation for counts 0 to 32,
// nothing left for 33 to 255, whose shifts are both 32 or more.
int RotateLeft(lua_State* L) {
  const uint32_t value = Bits(L, 1);
  const uint32_t count = Bits(L, 2);
  // Count 1 gives 31, so 0x80000001 becomes 1 | 2 = 3. Count 0 gives 32, which adds nothing to the
  // unshifted value.
  const uint32_t right = (32u - count) & 0xFFu;
  return PushBits(L, ShiftRightLogical(value, right) | ShiftLeft(value, count & 0xFFu));
}

int RotateRight(lua_State* L) {
  const uint32_t value = Bits(L, 1);
  // The mask turns a count of -1 into 31, so 1 becomes 2.
  return PushBits(L, std::rotr(value, static_cast<int>(Bits(L, 2) & 31u)));
}

int ToggleEndianness16(lua_State* L) {
  const uint32_t value = Bits(L, 1);
  // 258 is 0x0102 and becomes 0x0201 = 513.
  return PushBits(L, ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
}

int ToggleEndianness32(lua_State* L) {
  const uint32_t value = Bits(L, 1);
  return PushBits(L, (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) |
                         (value >> 24));
}

const luaL_Reg kBitopFunctions[] = {
    {"setbit", SetBit},
    {"getbit", GetBit},
    {"band", And},
    {"bor", Or},
    {"bnot", Not},
    {"bxor", Xor},
    {"shiftleft", ShiftLeftFunction},
    {"shiftright", ShiftRightFunction},
    {"rotateleft", RotateLeft},
    {"rotateright", RotateRight},
    {"toggleendianness16", ToggleEndianness16},
    {"toggleendianness32", ToggleEndianness32},
    {nullptr, nullptr},
};

}  // namespace

void RegisterBitopLibrary(lua_State* L) {
  luaL_register(L, "bitop", kBitopFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
