#include "engine/libraries/array_library.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/core/script_conventions.h"
#include "engine/core/script_memory.h"
#include "engine/libraries/array_types.h"
#include "engine/libraries/formatted_error.h"
#include "engine/libraries/integer_arguments.h"
#include "formats/coding.h"
#include "lua.hpp"
#include "platform/utf.h"

// Every function below checks all of its arguments before it changes an array, and replaces
// element memory only once the new block is complete, so a raised error (a longjmp) leaves the
// array as it was. No C++ object with a destructor is alive across a call that may raise.

namespace vantrel {
namespace {

constexpr const char* kStorageField = "_userdata";
constexpr const char* kStringStorageMetatable = "_stringarray_gc_metatable";
// Where PushByteArrayTakingBuffer's protected step leaves the new storage for its caller.
constexpr const char* kTakenStorageSlot = "_bytearraytakenstorage";

constexpr const char* kNegativeLength = "Array length cannot be negative.";
constexpr const char* kNoMemoryToCreate = "Not enough memory to create this array";
constexpr const char* kNoMemoryToInsert = "Not enough memory to insert elements to this array";
// The script replaced the array's `_userdata` field; the array has nothing left to work on.
constexpr const char* kLostStorage = "The array's '_userdata' is not its storage";

constexpr const char* kIndexBelowOne = "Array index should be equal or greater than 1";
constexpr const char* kIndexBeyondLength =
    "Array index cannot be greater than length of the array.";
constexpr const char* kIndexBeyondCount = "Array index should be less than the length of array";

constexpr const char* kMemberIndexBelowOne = "'index' should be greater than or equal to one";
constexpr const char* kMemberIndexBeyondLength =
    "'index' cannot be greater than length of the array";
constexpr const char* kCountBelowOne = "'length' should be greater than zero";
constexpr const char* kRemoveBeyondLength =
    "'index' + 'length' cannot be greater than length of the array";
constexpr const char* kOffsetBelowOne = "'sourceOffset' should be greater than zero";
constexpr const char* kOffsetBeyondSource =
    "'sourceOffset' cannot be greater than length of the source array";
constexpr const char* kRangeBeyondSource =
    "'sourceOffset' + 'length' cannot be greater than length of the source array";

enum class ElementKind { kByte, kInt, kDouble };

struct NumericType {
  ElementKind kind;
  uint32_t element_size;
  const char* object_metatable;
  const char* storage_metatable;
  const char* foreign_table;  // insert of a table that is no array of this type
  const char* not_a_number;   // insert of a value that is neither a number nor a table
};

constexpr NumericType kByteType = {ElementKind::kByte,
                                   1,
                                   kByteArrayMetatable,
                                   "_bytearray_gc_metatable",
                                   "Argument should be of the type 'int' or 'ByteArray'",
                                   "Argument should be of the type 'int' or 'ByteArray'"};
constexpr NumericType kIntType = {ElementKind::kInt,
                                  4,
                                  kIntArrayMetatable,
                                  "_intarray_gc_metatable",
                                  "Argument should be of the type 'int' or 'IntArray'",
                                  "Argument should be of the type 'int' or 'INtArray'"};
constexpr NumericType kDoubleType = {ElementKind::kDouble,
                                     8,
                                     kDoubleArrayMetatable,
                                     "_doublearray_gc_metatable",
                                     "Argument should be of the type 'double' or 'DoubleArray'",
                                     "Argument should be of the type 'double' or 'DoubleArray'"};

// ---- Values and raw memory

// A number whose truncation toward zero lies in 0..255 (NaN does not).
bool IsByteValue(double value) { return value > -1.0 && value < 256.0; }

// A number whose truncation lies in -2147483647..2147483647.
bool IsIntValue(double value) { return value > -2147483648.0 && value < 2147483648.0; }

// memcpy and memmove with null pointers are undefined even for zero bytes; empty arrays have none.
void CopyBytes(void* to, const void* from, size_t bytes) {
  if (bytes > 0) std::memcpy(to, from, bytes);
}

void MoveBytes(void* to, const void* from, size_t bytes) {
  if (bytes > 0) std::memmove(to, from, bytes);
}

char* ByteAt(const ArrayStorage& s, int64_t position) {
  return static_cast<char*>(s.data) + position * s.element_size;
}

// ---- Finding an array's storage

int AbsoluteIndex(lua_State* L, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// The storage of the array object at index, which must be of type: raises when it has lost it.
ArrayStorage* CheckedStorage(lua_State* L, int object, const NumericType& type) {
  auto* storage = static_cast<ArrayStorage*>(ToTableObject(L, object, type.storage_metatable));
  if (storage == nullptr) RaiseScriptError(L, kLostStorage);
  return storage;
}

StringArrayStorage* CheckedStringStorage(lua_State* L, int object) {
  auto* storage =
      static_cast<StringArrayStorage*>(ToTableObject(L, object, kStringStorageMetatable));
  if (storage == nullptr) RaiseScriptError(L, kLostStorage);
  return storage;
}

// The storage of the value at index when it is an array object of type, else null.
ArrayStorage* ArrayOfType(lua_State* L, int index, const NumericType& type) {
  if (!lua_istable(L, index) || !HasRegistryMetatable(L, index, type.object_metatable)) {
    return nullptr;
  }
  return static_cast<ArrayStorage*>(ToTableObject(L, index, type.storage_metatable));
}

// ---- Element memory changes (each complete or not at all)

// Inserts count elements read from source before position at (0-based, at most the length).
// source may lie inside the array's own memory: it is read before that memory is freed.
void SpliceIn(lua_State* L, ArrayStorage* s, int32_t at, const void* source, int32_t count) {
  int64_t new_length = static_cast<int64_t>(s->length) + count;
  if (new_length > INT32_MAX) RaiseScriptError(L, kNoMemoryToInsert);
  const size_t size = s->element_size;
  void* data = nullptr;
  if (new_length > 0) {
    data = AllocateScriptBuffer(static_cast<size_t>(new_length) * size);
    if (data == nullptr) RaiseScriptError(L, kNoMemoryToInsert);
  }
  char* out = static_cast<char*>(data);
  CopyBytes(out, s->data, static_cast<size_t>(at) * size);
  CopyBytes(out + static_cast<size_t>(at) * size, source, static_cast<size_t>(count) * size);
  CopyBytes(out + static_cast<size_t>(at + count) * size, ByteAt(*s, at),
            static_cast<size_t>(s->length - at) * size);
  FreeScriptBuffer(s->data);
  s->data = data;
  s->length = static_cast<int32_t>(new_length);
}

// Removes count elements from position at (0-based); the range lies within the array. Moving in
// place cannot fail; the block is then shrunk when the allocator can do it.
void CutOut(ArrayStorage* s, int32_t at, int32_t count) {
  const size_t size = s->element_size;
  MoveBytes(ByteAt(*s, at), ByteAt(*s, static_cast<int64_t>(at) + count),
            static_cast<size_t>(s->length - at - count) * size);
  s->length -= count;
  if (s->length == 0) {
    FreeScriptBuffer(s->data);
    s->data = nullptr;
  } else if (void* smaller = ResizeScriptBuffer(s->data, static_cast<size_t>(s->length) * size)) {
    s->data = smaller;
  }
}

// ---- Making arrays

int NumericStorageGc(lua_State* L) {
  auto* storage = static_cast<ArrayStorage*>(lua_touserdata(L, 1));
  FreeScriptBuffer(storage->data);
  storage->data = nullptr;
  storage->length = 0;
  return 0;
}

int StringStorageGc(lua_State* L) {
  auto* storage = static_cast<StringArrayStorage*>(lua_touserdata(L, 1));
  for (int32_t i = 0; i < storage->count; ++i) FreeScriptBuffer(storage->strings[i]);
  FreeScriptBuffer(storage->strings);
  storage->strings = nullptr;
  storage->count = 0;
  return 0;
}

// Gives the value on top the metatable registered under name, made on first use with the
// handlers given (either may be null).
void SetRegistryMetatable(lua_State* L, const char* name, lua_CFunction index,
                          lua_CFunction newindex, lua_CFunction gc) {
  if (luaL_newmetatable(L, name)) {
    if (index != nullptr) {
      lua_pushcfunction(L, index);
      lua_setfield(L, -2, "__index");
    }
    if (newindex != nullptr) {
      lua_pushcfunction(L, newindex);
      lua_setfield(L, -2, "__newindex");
    }
    if (gc != nullptr) {
      lua_pushcfunction(L, gc);
      lua_setfield(L, -2, "__gc");
    }
  }
  lua_setmetatable(L, -2);
}

// Pushes an empty storage record of type with its finaliser.
ArrayStorage* PushNumericStorage(lua_State* L, const NumericType& type) {
  auto* storage = static_cast<ArrayStorage*>(lua_newuserdata(L, sizeof(ArrayStorage)));
  storage->length = 0;
  storage->element_size = type.element_size;
  storage->data = nullptr;
  SetRegistryMetatable(L, type.storage_metatable, nullptr, nullptr, NumericStorageGc);
  return storage;
}

StringArrayStorage* PushStringStorage(lua_State* L) {
  auto* storage = static_cast<StringArrayStorage*>(lua_newuserdata(L, sizeof(StringArrayStorage)));
  storage->count = 0;
  storage->strings = nullptr;
  SetRegistryMetatable(L, kStringStorageMetatable, nullptr, nullptr, StringStorageGc);
  return storage;
}

struct ObjectShape {
  const char* metatable;
  lua_CFunction index;
  lua_CFunction newindex;
  const luaL_Reg* members;
};

// Replaces the storage on top of the stack by a new array object around it.
void WrapStorage(lua_State* L, const ObjectShape& shape) {
  lua_createtable(L, 0, 6);
  lua_pushstring(L, kStorageField);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  for (const luaL_Reg* member = shape.members; member->name != nullptr; ++member) {
    lua_pushstring(L, member->name);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, member->func, 1);
    lua_rawset(L, -3);
  }
  SetRegistryMetatable(L, shape.metatable, shape.index, shape.newindex, nullptr);
  lua_remove(L, -2);
}

// The shape of each type's objects; the member tables are defined with the members below.
const ObjectShape& ShapeOf(const NumericType& type);

// Pushes a new array of type with length zero elements.
ArrayStorage* PushNumericArray(lua_State* L, const NumericType& type, int32_t length) {
  if (length < 0) RaiseScriptError(L, kNegativeLength);
  ArrayStorage* storage = PushNumericStorage(L, type);
  if (length > 0) {
    storage->data = AllocateZeroedScriptBuffer(static_cast<size_t>(length), type.element_size);
    if (storage->data == nullptr) RaiseScriptError(L, kNoMemoryToCreate);
    storage->length = length;
  }
  WrapStorage(L, ShapeOf(type));
  return storage;
}

// The length argument of the constructors: the last one given.
int32_t LengthArgument(lua_State* L) {
  int top = lua_gettop(L);
  return CheckSaturatedInt32(L, top > 0 ? top : 1);
}

template <const NumericType& kType>
int NewNumericArray(lua_State* L) {
  PushNumericArray(L, kType, LengthArgument(L));
  return 1;
}

int NewStringArray(lua_State* L) {
  PushStringArray(L, LengthArgument(L));
  return 1;
}

// ---- Element access: a[i] and a[i] = v

void PushElement(lua_State* L, const ArrayStorage& s, ElementKind kind, int32_t position) {
  switch (kind) {
    case ElementKind::kByte:
      lua_pushnumber(L, static_cast<const uint8_t*>(s.data)[position]);
      break;
    case ElementKind::kInt:
      lua_pushnumber(L, static_cast<const int32_t*>(s.data)[position]);
      break;
    case ElementKind::kDouble:
      lua_pushnumber(L, static_cast<const double*>(s.data)[position]);
      break;
  }
}

// The 1-based element key at argument 2. A ByteArray names a key that is no number as a missing
// member; the other types give the language's argument error.
int32_t ElementKey(lua_State* L, const NumericType& type) {
  if (type.kind == ElementKind::kByte && lua_type(L, 2) == LUA_TSTRING && !lua_isnumber(L, 2)) {
    RaiseFormattedError(L, "'%s' is not a member of ByteArray", lua_tostring(L, 2));
  }
  return CheckSaturatedInt32(L, 2);
}

void CheckElementIndex(lua_State* L, int32_t index, int32_t length, const char* beyond) {
  if (index < 1) RaiseScriptError(L, kIndexBelowOne);
  if (index > length) RaiseScriptError(L, beyond);
}

template <const NumericType& kType>
int ReadNumericElement(lua_State* L) {
  int32_t index = ElementKey(L, kType);
  ArrayStorage* storage = CheckedStorage(L, 1, kType);
  CheckElementIndex(L, index, storage->length, kIndexBeyondLength);
  PushElement(L, *storage, kType.kind, index - 1);
  return 1;
}

template <const NumericType& kType>
int WriteNumericElement(lua_State* L) {
  double value = luaL_checknumber(L, 3);
  if (kType.kind == ElementKind::kByte && !IsByteValue(value)) {
    RaiseScriptError(L, "Value should be greater than or equal to 0 and less than or equal to 255");
  }
  if (kType.kind == ElementKind::kInt && !IsIntValue(value)) {
    RaiseScriptError(L, "Value need to be in the range of -2147483647 to 2147483647");
  }
  int32_t index = ElementKey(L, kType);
  ArrayStorage* storage = CheckedStorage(L, 1, kType);
  CheckElementIndex(L, index, storage->length, kIndexBeyondLength);
  switch (kType.kind) {
    case ElementKind::kByte:
      static_cast<uint8_t*>(storage->data)[index - 1] = TruncateTo<uint8_t>(value);
      break;
    case ElementKind::kInt:
      static_cast<int32_t*>(storage->data)[index - 1] = TruncateToInt32(value);
      break;
    case ElementKind::kDouble:
      static_cast<double*>(storage->data)[index - 1] = value;
      break;
  }
  return 0;
}

int ReadStringElement(lua_State* L) {
  int32_t index = CheckSaturatedInt32(L, 2);
  StringArrayStorage* storage = CheckedStringStorage(L, 1);
  CheckElementIndex(L, index, storage->count, kIndexBeyondCount);
  const char* text = storage->strings[index - 1];
  lua_pushstring(L, text != nullptr ? text : "");
  return 1;
}

int WriteStringElement(lua_State* L) {
  size_t length;
  const char* text = luaL_checklstring(L, 3, &length);
  int32_t index = CheckSaturatedInt32(L, 2);
  StringArrayStorage* storage = CheckedStringStorage(L, 1);
  CheckElementIndex(L, index, storage->count, kIndexBeyondCount);
  if (!SetStringArrayElement(storage, index - 1, text, length)) {
    RaiseScriptError(L, "Not enough memory to store this element");
  }
  return 0;
}

// ---- Members of ByteArray, IntArray and DoubleArray (upvalue 1 is the array object)

ArrayStorage* OwnStorage(lua_State* L, const NumericType& type) {
  return CheckedStorage(L, lua_upvalueindex(1), type);
}

// The 1-based index argument of insert and remove: 1 <= index <= length.
int32_t CheckMemberIndex(lua_State* L, int32_t length) {
  int32_t index = CheckSaturatedInt32(L, 1);
  luaL_argcheck(L, index >= 1, 1, kMemberIndexBelowOne);
  luaL_argcheck(L, index <= length, 1, kMemberIndexBeyondLength);
  return index;
}

template <const NumericType& kType>
int LengthMember(lua_State* L) {
  lua_pushnumber(L, OwnStorage(L, kType)->length);
  return 1;
}

template <typename T>
void ReverseElements(const ArrayStorage& s) {
  T* first = static_cast<T*>(s.data);
  std::reverse(first, first + s.length);
}

template <const NumericType& kType>
int ReverseMember(lua_State* L) {
  ArrayStorage* storage = OwnStorage(L, kType);
  switch (kType.kind) {
    case ElementKind::kByte:
      ReverseElements<uint8_t>(*storage);
      break;
    case ElementKind::kInt:
      ReverseElements<int32_t>(*storage);
      break;
    case ElementKind::kDouble:
      ReverseElements<double>(*storage);
      break;
  }
  return 0;
}

// remove(index [, count]): count is the last argument given.
template <const NumericType& kType>
int RemoveMember(lua_State* L) {
  ArrayStorage* storage = OwnStorage(L, kType);
  const int arguments = lua_gettop(L);
  int32_t index = CheckSaturatedInt32(L, 1);
  int32_t count = arguments >= 2 ? CheckSaturatedInt32(L, arguments) : 1;
  luaL_argcheck(L, index >= 1, 1, kMemberIndexBelowOne);
  luaL_argcheck(L, index <= storage->length, 1, kMemberIndexBeyondLength);
  luaL_argcheck(L, count >= 1, 2, kCountBelowOne);
  luaL_argcheck(L, static_cast<int64_t>(index) + count - 1 <= storage->length, 2,
                kRemoveBeyondLength);
  CutOut(storage, index - 1, count);
  return 0;
}

// Inserts the number at argument 2 before index.
void InsertValue(lua_State* L, ArrayStorage* storage, const NumericType& type, int32_t index) {
  double value = lua_tonumber(L, 2);
  switch (type.kind) {
    case ElementKind::kByte: {
      luaL_argcheck(L, IsByteValue(value), 2,
                    "'value' should be greater than or equal to 0 and less than or equal to 255");
      uint8_t byte = TruncateTo<uint8_t>(value);
      SpliceIn(L, storage, index - 1, &byte, 1);
      break;
    }
    case ElementKind::kInt: {
      int32_t integer = TruncateToInt32(value);
      SpliceIn(L, storage, index - 1, &integer, 1);
      break;
    }
    case ElementKind::kDouble:
      SpliceIn(L, storage, index - 1, &value, 1);
      break;
  }
}

// Inserts the array at argument 2 before index: all of it, or with exactly four arguments count
// elements from sourceOffset.
void InsertArray(lua_State* L, ArrayStorage* storage, const NumericType& type, int32_t index) {
  ArrayStorage* source = ArrayOfType(L, 2, type);
  luaL_argcheck(L, source != nullptr, 2, type.foreign_table);
  int32_t offset = 1;
  int32_t count = source->length;
  if (lua_gettop(L) == 4) {
    offset = CheckSaturatedInt32(L, 3);
    count = CheckSaturatedInt32(L, 4);
    luaL_argcheck(L, offset >= 1, 3, kOffsetBelowOne);
    luaL_argcheck(L, offset <= source->length, 3, kOffsetBeyondSource);
    luaL_argcheck(L, count >= 1, 4, kCountBelowOne);
    luaL_argcheck(L, static_cast<int64_t>(offset) + count - 1 <= source->length, 4,
                  kRangeBeyondSource);
  }
  SpliceIn(L, storage, index - 1, ByteAt(*source, offset - 1), count);
}

template <const NumericType& kType>
int InsertMember(lua_State* L) {
  ArrayStorage* storage = OwnStorage(L, kType);
  int32_t index = CheckMemberIndex(L, storage->length);
  if (lua_isnumber(L, 2)) {
    InsertValue(L, storage, kType, index);
  } else if (lua_istable(L, 2)) {
    InsertArray(L, storage, kType, index);
  } else {
    luaL_argerror(L, 2, kType.not_a_number);
  }
  return 0;
}

// getstring([encoding]): an encoding is read only when it is the one argument.
int GetStringMember(lua_State* L) {
  ArrayStorage* storage = OwnStorage(L, kByteType);
  bool unicode = false;
  if (lua_gettop(L) == 1) {
    double encoding = lua_isnumber(L, 1) ? lua_tonumber(L, 1) : -1.0;
    luaL_argcheck(L, encoding == 0.0 || encoding == 1.0, 1,
                  "Incorect Encoding type fro the function 'ToString'");
    unicode = encoding == 1.0;
  }
  const auto* bytes = static_cast<const uint8_t*>(storage->data);
  const size_t length = static_cast<size_t>(storage->length);
  if (length == 0) {  // no data block to read, in either encoding
    lua_pushliteral(L, "");
    return 1;
  }
  if (!unicode) {
    const void* zero = std::memchr(bytes, 0, length);
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes),
                    zero != nullptr ? static_cast<const uint8_t*>(zero) - bytes : length);
    return 1;
  }
  std::u16string units;
  for (size_t i = 0; i + 1 < length; i += 2) {
    char16_t unit = static_cast<char16_t>(DecodeFixed16(bytes + i));
    if (unit == u'\0') break;
    units.push_back(unit);
  }
  // A text that does not convert completely gives no text.
  std::optional<std::string> text = Utf16ToUtf8(units);
  if (text) {
    lua_pushlstring(L, text->data(), text->size());
  } else {
    lua_pushliteral(L, "");
  }
  return 1;
}

// ---- Members of StringArray

int StringLengthMember(lua_State* L) {
  lua_pushnumber(L, CheckedStringStorage(L, lua_upvalueindex(1))->count);
  return 1;
}

// remove(index): later elements, unset ones too, move down one place.
int StringRemoveMember(lua_State* L) {
  StringArrayStorage* storage = CheckedStringStorage(L, lua_upvalueindex(1));
  int32_t index = CheckMemberIndex(L, storage->count);
  char** strings = storage->strings;
  FreeScriptBuffer(strings[index - 1]);
  MoveBytes(strings + index - 1, strings + index,
            static_cast<size_t>(storage->count - index) * sizeof(char*));
  storage->count -= 1;
  if (storage->count == 0) {
    FreeScriptBuffer(strings);
    storage->strings = nullptr;
  } else if (void* smaller =
                 ResizeScriptBuffer(strings, static_cast<size_t>(storage->count) * sizeof(char*))) {
    storage->strings = static_cast<char**>(smaller);
  }
  return 0;
}

// A zero-terminated copy of text up to its first zero byte, or null when memory is short.
char* CopyText(const char* text, size_t length) {
  const void* zero = length > 0 ? std::memchr(text, 0, length) : nullptr;
  if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - text);
  auto* copy = static_cast<char*>(AllocateScriptBuffer(length + 1));
  if (copy == nullptr) return nullptr;
  CopyBytes(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// insert(index, text).
int StringInsertMember(lua_State* L) {
  StringArrayStorage* storage = CheckedStringStorage(L, lua_upvalueindex(1));
  int32_t index = CheckMemberIndex(L, storage->count);
  size_t length;
  const char* text = luaL_checklstring(L, 2, &length);
  if (storage->count == INT32_MAX) RaiseScriptError(L, kNoMemoryToInsert);
  char* copy = CopyText(text, length);
  auto* strings =
      static_cast<char**>(AllocateScriptBuffer((static_cast<size_t>(storage->count) + 1) * sizeof(char*)));
  if (copy == nullptr || strings == nullptr) {
    FreeScriptBuffer(copy);
    FreeScriptBuffer(strings);
    RaiseScriptError(L, kNoMemoryToInsert);
  }
  const size_t before = static_cast<size_t>(index - 1);
  CopyBytes(strings, storage->strings, before * sizeof(char*));
  strings[before] = copy;
  CopyBytes(strings + before + 1, storage->strings + before,
            (static_cast<size_t>(storage->count) - before) * sizeof(char*));
  FreeScriptBuffer(storage->strings);
  storage->strings = strings;
  storage->count += 1;
  return 0;
}

// ---- Shapes and registration

const luaL_Reg kByteMembers[] = {
    {"length", LengthMember<kByteType>},   {"getstring", GetStringMember},
    {"remove", RemoveMember<kByteType>},   {"insert", InsertMember<kByteType>},
    {"reverse", ReverseMember<kByteType>}, {nullptr, nullptr},
};
const luaL_Reg kIntMembers[] = {
    {"length", LengthMember<kIntType>},
    {"insert", InsertMember<kIntType>},
    {"remove", RemoveMember<kIntType>},
    {"reverse", ReverseMember<kIntType>},
    {nullptr, nullptr},
};
const luaL_Reg kDoubleMembers[] = {
    {"length", LengthMember<kDoubleType>},
    {"insert", InsertMember<kDoubleType>},
    {"remove", RemoveMember<kDoubleType>},
    {"reverse", ReverseMember<kDoubleType>},
    {nullptr, nullptr},
};
const luaL_Reg kStringMembers[] = {
    {"length", StringLengthMember},
    {"remove", StringRemoveMember},
    {"insert", StringInsertMember},
    {nullptr, nullptr},
};

const ObjectShape kByteShape = {kByteArrayMetatable, ReadNumericElement<kByteType>,
                                WriteNumericElement<kByteType>, kByteMembers};
const ObjectShape kIntShape = {kIntArrayMetatable, ReadNumericElement<kIntType>,
                               WriteNumericElement<kIntType>, kIntMembers};
const ObjectShape kDoubleShape = {kDoubleArrayMetatable, ReadNumericElement<kDoubleType>,
                                  WriteNumericElement<kDoubleType>, kDoubleMembers};
const ObjectShape kStringShape = {kStringArrayMetatable, ReadStringElement, WriteStringElement,
                                  kStringMembers};

const ObjectShape& ShapeOf(const NumericType& type) {
  switch (type.kind) {
    case ElementKind::kByte:
      return kByteShape;
    case ElementKind::kInt:
      return kIntShape;
    case ElementKind::kDouble:
      break;
  }
  return kDoubleShape;
}

struct TakenBuffer {
  uint8_t* data;
  int32_t length;
};

// The protected step of PushByteArrayTakingBuffer: makes the storage and hands the buffer to it,
// leaving the storage in the registry slot.
int AttachTakenBuffer(lua_State* L) {
  auto* taken = static_cast<TakenBuffer*>(lua_touserdata(L, 1));
  ArrayStorage* storage = PushNumericStorage(L, kByteType);
  storage->data = taken->data;
  storage->length = taken->length;
  taken->data = nullptr;
  lua_setfield(L, LUA_REGISTRYINDEX, kTakenStorageSlot);
  return 0;
}

const luaL_Reg kArrayFunctions[] = {
    {"bytearray", NewNumericArray<kByteType>},
    {"intarray", NewNumericArray<kIntType>},
    {"doublearray", NewNumericArray<kDoubleType>},
    {"stringarray", NewStringArray},
    {nullptr, nullptr},
};

}  // namespace

uint8_t* PushByteArray(lua_State* L, int32_t length) {
  return static_cast<uint8_t*>(PushNumericArray(L, kByteType, length)->data);
}

void PushByteArrayTakingBuffer(lua_State* L, uint8_t* data, int32_t length) {
  if (length < 0) {
    FreeScriptBuffer(data);
    RaiseScriptError(L, kNegativeLength);
  }
  TakenBuffer taken = {data, length};
  if (lua_cpcall(L, AttachTakenBuffer, &taken) != 0) {
    FreeScriptBuffer(taken.data);  // still ours: the storage was never made
    lua_error(L);
  }
  lua_getfield(L, LUA_REGISTRYINDEX, kTakenStorageSlot);
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kTakenStorageSlot);
  WrapStorage(L, kByteShape);
}

ArrayStorage* ToByteArray(lua_State* L, int index) {
  return ArrayOfType(L, AbsoluteIndex(L, index), kByteType);
}

StringArrayStorage* PushStringArray(lua_State* L, int32_t count) {
  if (count < 0) RaiseScriptError(L, kNegativeLength);
  StringArrayStorage* storage = PushStringStorage(L);
  if (count > 0) {
    storage->strings = static_cast<char**>(AllocateZeroedScriptBuffer(static_cast<size_t>(count), sizeof(char*)));
    if (storage->strings == nullptr) RaiseScriptError(L, kNoMemoryToCreate);
    storage->count = count;
  }
  WrapStorage(L, kStringShape);
  return storage;
}

bool SetStringArrayElement(StringArrayStorage* storage, int32_t position, const char* text,
                           size_t length) {
  char* copy = CopyText(text, length);
  if (copy == nullptr) return false;
  FreeScriptBuffer(storage->strings[position]);
  storage->strings[position] = copy;
  return true;
}

StringArrayStorage* ToStringArray(lua_State* L, int index) {
  index = AbsoluteIndex(L, index);
  if (!lua_istable(L, index) || !HasRegistryMetatable(L, index, kStringArrayMetatable)) {
    return nullptr;
  }
  return static_cast<StringArrayStorage*>(ToTableObject(L, index, kStringStorageMetatable));
}

void RegisterArrayLibrary(lua_State* L) {
  luaL_register(L, "array", kArrayFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
