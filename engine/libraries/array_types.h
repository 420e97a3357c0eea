// The script's typed arrays as other libraries see them. ByteArray is the system's binary buffer:
// the bit converter, the string encodings, binary files and sockets take and return it, and the
// string library returns StringArray objects.
//
// An array object is a plain table with the array type's metatable; its raw field `_userdata` is
// a full userdata holding the storage record below, whose finaliser frees the element memory.
// Element memory comes from AllocateScriptBuffer (script_memory.h), so it counts against the
// job's memory limit, and is never inside the userdata, so a pointer taken
// from a storage record stays valid until the array is changed by a script (insert or remove
// replace it) or finalised; take it, use it, and call no script code in between.
//
// The functions that push raise script errors (they unwind with longjmp): call them with no C++
// object that needs destruction alive in the calling native function. Implemented with the
// `array` library in array_library.cc.
#ifndef VANTREL_ENGINE_LIBRARIES_ARRAY_TYPES_H_
#define VANTREL_ENGINE_LIBRARIES_ARRAY_TYPES_H_

#include <cstddef>
#include <cstdint>

struct lua_State;

namespace vantrel {

// Registry names of the array object metatables.
inline constexpr const char* kByteArrayMetatable = "_bytearraymetatable";
inline constexpr const char* kIntArrayMetatable = "_intarraymetatable";
inline constexpr const char* kDoubleArrayMetatable = "_doublearraymetatable";
inline constexpr const char* kStringArrayMetatable = "_stringarraymetatable";

// Storage of ByteArray, IntArray and DoubleArray. data holds length * element_size bytes, or is
// null when length is 0 (and after finalising).
struct ArrayStorage {
  int32_t length;
  uint32_t element_size;  // 1, 4 (int32_t) or 8 (double)
  void* data;
};

// Storage of StringArray: count pointers, each null (an element never written, read as "") or
// a zero-terminated copy owned by the array. strings is null when count is 0.
struct StringArrayStorage {
  int32_t count;
  char** strings;
};

// Pushes a new ByteArray of length zero bytes and returns its data for the caller to fill (null
// when length is 0). A negative length raises "Array length cannot be negative.", memory that
// cannot be had "Not enough memory to create this array".
uint8_t* PushByteArray(lua_State* L, int32_t length);

// Pushes a new ByteArray of length bytes that takes over data, an AllocateScriptBuffer block of at least
// length bytes (or null when length is 0); the array frees it. Should the state run out of memory
// while the object is made, the block is freed before the error unwinds; so it is when length is
// negative, which raises "Array length cannot be negative.".
void PushByteArrayTakingBuffer(lua_State* L, uint8_t* data, int32_t length);

// The storage of the ByteArray at index: a table whose metatable is the registry's
// "_bytearraymetatable" and whose `_userdata` is a ByteArray storage. Null for anything else.
// Its elements may be written in place; its length must not be changed here.
ArrayStorage* ToByteArray(lua_State* L, int index);

// Pushes a new StringArray of count unset elements. Raises as PushByteArray does.
StringArrayStorage* PushStringArray(lua_State* L, int32_t count);

// Replaces element `position` (0-based, below the count) of a StringArray with a copy of the
// first length bytes of text, cut at a zero byte. False, with the element unchanged, when the
// copy cannot be allocated.
bool SetStringArrayElement(StringArrayStorage* storage, int32_t position, const char* text,
                           size_t length);

// The storage of the StringArray at index, or null for anything else.
StringArrayStorage* ToStringArray(lua_State* L, int index);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_ARRAY_TYPES_H_
