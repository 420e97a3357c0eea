/*
 * Converts between script numbers and runs of 2, 4 or 8 ByteArray bytes. The readers go through
 * ReadValue, which checks the arguments and gathers the bytes into an unsigned value for the
 * caller to reinterpret. The writers turn their number into a bit pattern and leave the byte order
 * to PushValue.
 */
#include "engine/libraries/bitconverter_library.h"

#include <cstdint>
#include <cstring>

#include "engine/core/script_conventions.h"
#include "engine/libraries/array_types.h"
#include "engine/libraries/integer_arguments.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

namespace vantrel {
namespace {

// The byte-order flag: read only as the last of exactly `arguments` arguments.
bool LittleEndianArgument(lua_State* L, int arguments) {
  // With another argument count the flag is not even type-checked: toshort(b, 1, false, 'x') has
  // four arguments and reads little-endian.
  return lua_gettop(L) == arguments ? luaL_checkboolean(L, arguments) != 0 : true;
}

// The `size` bytes at the index (argument 2) of the ByteArray (argument 1), assembled in the
// order asked for. `room` is the error when fewer than size bytes are left from the index.
uint64_t ReadValue(lua_State* L, int64_t size, const char* room) {
  // Read before the array is looked at, so when both arguments are wrong the error names the
  // index.
  const int32_t index = CheckSaturatedInt32(L, 2);
  const ArrayStorage* array = ToByteArray(L, 1);
  if (array == nullptr) RaiseScriptError(L, "#1 Argument is not a valid byte array");
  // Widened to 64 bits so that neither subtraction can overflow. With length 2 and size 2, index 1
  // passes (0 > 0 is false) and index 2 fails (1 > 0).
  if (static_cast<int64_t>(index) - 1 > static_cast<int64_t>(array->length) - size) {
    RaiseScriptError(L, room);
  }
  if (index < 1) RaiseScriptError(L, "'index' should be greater than or equal to 1");
  const bool little_endian = LittleEndianArgument(L, 3);
  const auto* bytes = static_cast<const uint8_t*>(array->data) + (index - 1);
  uint64_t value = 0;
  for (int64_t i = 0; i < size; ++i) {
    // Takes the most significant byte first, which in little-endian order is the last one: bytes
    // 1, 2 give 2 * 256 + 1 = 513.
    const uint64_t byte = bytes[little_endian ? size - 1 - i : i];
    value = (value << 8) | byte;
  }
  return value;
}

int ToShort(lua_State* L) {
  uint64_t value = ReadValue(L, 2, "'array' should have 2 bytes available after 'index'");
  lua_pushnumber(L, static_cast<lua_Number>(value));
  return 1;
}

int ToInt(lua_State* L) {
  uint64_t value = ReadValue(L, 4, "'array' should have 4 bytes available after 'index'");
  // Going through int32_t makes patterns with bit 31 set negative: four bytes of 255 give -1.
  lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(value)));
  return 1;
}

int ToFloat(lua_State* L) {
  uint32_t bits =
      static_cast<uint32_t>(ReadValue(L, 4, "'array' should have 4 bytes available after 'index'"));
  float value;
  // Copies the bits unchanged, where a cast would convert the integer's value: 0x3F800000 becomes
  // 1.0.
  std::memcpy(&value, &bits, sizeof value);
  lua_pushnumber(L, static_cast<lua_Number>(value));
  return 1;
}

int ToDouble(lua_State* L) {
  uint64_t bits = ReadValue(L, 8, "'array' should have 8 bytes available after 'index'");
  double value;
  std::memcpy(&value, &bits, sizeof value);
  lua_pushnumber(L, value);
  return 1;
}

// Pushes a new ByteArray of the low `size` bytes of value in the order asked for.
void PushValue(lua_State* L, uint64_t value, int size) {
  // Must come before PushByteArray, whose result on the stack would change the argument count that
  // LittleEndianArgument goes by.
  const bool little_endian = LittleEndianArgument(L, 2);
  uint8_t* bytes = PushByteArray(L, size);
  for (int i = 0; i < size; ++i) {
    bytes[little_endian ? i : size - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

int GetBytesFromShort(lua_State* L) {
  PushValue(L, static_cast<uint32_t>(CheckInt32Bits(L, 1)) & 0xFFFFu, 2);
  return 1;
}

int GetBytesFromInt(lua_State* L) {
  PushValue(L, static_cast<uint32_t>(CheckInt32Bits(L, 1)), 4);
  return 1;
}

int GetBytesFromFloat(lua_State* L) {
  const float value = static_cast<float>(luaL_checknumber(L, 1));
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PushValue(L, bits, 4);
  return 1;
}

int GetBytesFromDouble(lua_State* L) {
  const double value = luaL_checknumber(L, 1);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PushValue(L, bits, 8);
  return 1;
}

const luaL_Reg kBitConverterFunctions[] = {
    {"toshort", ToShort},
    {"toint", ToInt},
    {"tofloat", ToFloat},
    {"todouble", ToDouble},
    {"getbytesfromshort", GetBytesFromShort},
    {"getbytesfromint", GetBytesFromInt},
    {"getbytesfromfloat", GetBytesFromFloat},
    {"getbytesfromdouble", GetBytesFromDouble},
    {nullptr, nullptr},
};

}  // namespace

void RegisterBitConverterLibrary(lua_State* L) {
  luaL_register(L, "bitconverter", kBitConverterFunctions);
  // luaL_register leaves the library table on the stack.
  lua_pop(L, 1);
}

}  // namespace vantrel
