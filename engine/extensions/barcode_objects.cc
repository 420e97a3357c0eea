/*
 * Creates the userdata behind the script's linear and DataMatrix objects and serves reads and
 * writes of their members. Two constant tables tie each script name to a field offset and a kind,
 * and one set of handler templates, instantiated per table, checks the object, finds the member,
 * and then reads or stores the field by its kind. The metatables have to be registered before an
 * object is pushed, since they carry both these handlers and the finaliser that frees the text.
 * Defaults are converted from bits when an object is made; assigned numbers are stored without
 * unit conversion.
 */
#include "engine/extensions/barcode_objects.h"

#include <optional>
#include <string>

#include "engine/core/float_conversion.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/wide_text.h"
#include "engine/stream/coordinates.h"
#include "lua.hpp"
#include "platform/utf.h"

// The handlers below check everything before they store anything and keep nothing with a
// destructor alive across a call that may raise a script error (errors unwind with longjmp).

namespace vantrel {
namespace {

// Serves both as the name the metatable is looked up by and as the type name in the error for a
// wrong object.
constexpr const char* kLinearMeta = "_linearbarcode";
constexpr const char* kDataMatrixMeta = "_datamatrix";

// Defaults in bits, converted to script units when an object is made.
constexpr float kLinearHeightBits = 5000.0f;
constexpr float kLinearWidthBits = 15000.0f;
constexpr float kDataMatrixHeightBits = 7500.0f;
constexpr float kLineGapBits = 50.0f;
constexpr float kDataMatrixQuietZoneBits = 50.0f;
constexpr int32_t kDefaultHatching = kHatchVerticalSerpentine;
constexpr double kDefaultPrintRatio = 3.0;

// How a member's value is checked, stored and read back.
enum class MemberKind {
  kText,            // const char16_t*, owned; a string or a number
  kPositiveDouble,  // double, rounded to single precision, > 0
  kPositiveFloat,   // float, > 0
  kFloat,           // float, any number
  kFlag,            // BarcodeFlag, a boolean
  kInteger,         // int32_t, a number truncated, no range test
};

// The kind must match the C++ type of the field at offset, because FieldAt reinterprets the bytes
// there: a double kind on a float field would overwrite its neighbour.
struct Member {
  const char* name;
  MemberKind kind;
  size_t offset;             // of the field in the object
  const char* integer_type;  // kInteger: what the refusal names
};

struct ObjectKind {
  const char* metatable;
  const char* type_name;  // in "'<name>' is not a member of '<type_name>'"
  const Member* members;
  size_t member_count;
};

#define LINEAR_FIELD(field) offsetof(LinearBarcodeObject, field)
// Offsets count from the start of the whole object, so one table reaches both the library's record
// and the placement behind it. The barcode type has no entry, so scripts can neither read nor
// change it as a member.
const Member kLinearMembers[] = {
    {"height", MemberKind::kPositiveDouble, LINEAR_FIELD(info.height), nullptr},
    {"width", MemberKind::kPositiveDouble, LINEAR_FIELD(info.width), nullptr},
    {"text", MemberKind::kText, LINEAR_FIELD(info.DataString), nullptr},
    {"hatchstyle", MemberKind::kInteger, LINEAR_FIELD(info.HatchingType), "BarcodeHatchType"},
    {"linespace", MemberKind::kPositiveDouble, LINEAR_FIELD(info.LineGap), nullptr},
    {"invert", MemberKind::kFlag, LINEAR_FIELD(info.InvertImage), nullptr},
    {"printratio", MemberKind::kPositiveDouble, LINEAR_FIELD(info.PrintRatio), nullptr},
    {"quietzone", MemberKind::kFlag, LINEAR_FIELD(info.QuietZone), nullptr},
    {"x", MemberKind::kFloat, LINEAR_FIELD(placement.x), nullptr},
    {"y", MemberKind::kFloat, LINEAR_FIELD(placement.y), nullptr},
    {"elevation", MemberKind::kFloat, LINEAR_FIELD(placement.elevation), nullptr},
    {"angle", MemberKind::kFloat, LINEAR_FIELD(placement.angle), nullptr},
};
#undef LINEAR_FIELD

#define MATRIX_FIELD(field) offsetof(DataMatrixObject, field)
const Member kDataMatrixMembers[] = {
    {"height", MemberKind::kPositiveDouble, MATRIX_FIELD(info.height), nullptr},
    {"format", MemberKind::kInteger, MATRIX_FIELD(info.format), "CodeFormatType"},
    {"text", MemberKind::kText, MATRIX_FIELD(info.DataString), nullptr},
    {"hatchstyle", MemberKind::kInteger, MATRIX_FIELD(info.HatchingType), "BarcodeHatchType"},
    {"linespace", MemberKind::kPositiveDouble, MATRIX_FIELD(info.LineGap), nullptr},
    {"invert", MemberKind::kFlag, MATRIX_FIELD(info.InvertImage), nullptr},
    {"matrixsize", MemberKind::kInteger, MATRIX_FIELD(info.MatrixSize), "MatrixDimension"},
    {"autoexpand", MemberKind::kFlag, MATRIX_FIELD(info.IsExpanding), nullptr},
    {"quietzone", MemberKind::kFlag, MATRIX_FIELD(info.QuietZone), nullptr},
    {"x", MemberKind::kFloat, MATRIX_FIELD(placement.x), nullptr},
    {"y", MemberKind::kFloat, MATRIX_FIELD(placement.y), nullptr},
    {"elevation", MemberKind::kFloat, MATRIX_FIELD(placement.elevation), nullptr},
    {"angle", MemberKind::kFloat, MATRIX_FIELD(placement.angle), nullptr},
    {"dotduration", MemberKind::kPositiveFloat, MATRIX_FIELD(dot_duration), nullptr},
};
#undef MATRIX_FIELD

// Passed to the handlers as a template argument, so each instantiation is a plain Lua C function
// that knows its table without an upvalue.
const ObjectKind kLinearKind = {kLinearMeta, "Barcode", kLinearMembers,
                                sizeof kLinearMembers / sizeof kLinearMembers[0]};
const ObjectKind kDataMatrixKind = {kDataMatrixMeta, "Datamatrix", kDataMatrixMembers,
                                    sizeof kDataMatrixMembers / sizeof kDataMatrixMembers[0]};

template <typename T>
T& FieldAt(void* object, const Member& member) {
  return *reinterpret_cast<T*>(static_cast<char*>(object) + member.offset);
}

// Takes ownership of text, which must not be the pointer already held. A null field is fine, as
// delete[] ignores it.
void ReplaceText(const char16_t*& field, char16_t* text) {
  delete[] field;
  field = text;
}

const Member* FindMember(lua_State* L, const ObjectKind& kind) {
  return FindMemberOfKey(L, kind.members, kind.member_count);
}

int RefuseName(lua_State* L, const ObjectKind& kind) { return RefuseMemberKey(L, kind.type_name); }

// Pushes one value on each path. Null, left behind when a script calls the finaliser itself, reads
// as an empty string.
void PushText(lua_State* L, const char16_t* text) {
  std::optional<std::string> utf8;
  if (text != nullptr) utf8 = Utf16ToUtf8(text);
  if (utf8) {
    lua_pushlstring(L, utf8->data(), utf8->size());
  } else {
    lua_pushliteral(L, "");
  }
}

void PushMember(lua_State* L, void* object, const Member& member) {
  switch (member.kind) {
    case MemberKind::kText:
      PushText(L, FieldAt<const char16_t*>(object, member));
      break;
    case MemberKind::kPositiveDouble:
      lua_pushnumber(L, FieldAt<double>(object, member));
      break;
    case MemberKind::kPositiveFloat:
    case MemberKind::kFloat:
      lua_pushnumber(L, static_cast<lua_Number>(FieldAt<float>(object, member)));
      break;
    case MemberKind::kFlag:
      lua_pushboolean(L, FieldAt<BarcodeFlag>(object, member) != 0);
      break;
    case MemberKind::kInteger:
      lua_pushnumber(L, static_cast<lua_Number>(FieldAt<int32_t>(object, member)));
      break;
  }
}

// Checks the value at index 3 for member, then stores it.
void StoreMember(lua_State* L, void* object, const ObjectKind& kind, const Member& member) {
  switch (member.kind) {
    case MemberKind::kText: {
      // The refusals in this function have to raise, not return, because nothing after them guards
      // the store. lua_isstring also accepts numbers.
      if (!lua_isstring(L, 3)) RefuseMemberValue(L, "string");
      size_t length;
      // A number is turned into a string in its stack slot, so assigning 7 stores the text "7".
      // The pointer stays valid while the value remains at index 3.
      const char* utf8 = lua_tolstring(L, 3, &length);
      // Comes before the new copy is allocated, so an error raised here would leave the old text
      // in place and leak nothing.
      WarnOfInvalidUtf8(L, kind.type_name, member.name, utf8, length);
      ReplaceText(FieldAt<const char16_t*>(object, member), NewWideText(utf8, length));
      return;
    }
    case MemberKind::kFlag:
      // Strict on type: 0, 1 and nil are refused rather than judged by truthiness.
      if (!lua_isboolean(L, 3)) RefuseMemberValue(L, "boolean");
      FieldAt<BarcodeFlag>(object, member) = lua_toboolean(L, 3) ? 1 : 0;
      return;
    case MemberKind::kInteger:
      if (!lua_isnumber(L, 3)) RefuseMemberValue(L, member.integer_type);
      // 2.9 becomes 2. An unknown value such as matrixsize 1234 is stored as it is and refused
      // when the object is marked.
      FieldAt<int32_t>(object, member) = TruncateToInt32(lua_tonumber(L, 3));
      return;
    case MemberKind::kPositiveDouble:
    case MemberKind::kPositiveFloat:
    case MemberKind::kFloat:
      break;
  }
  if (!lua_isnumber(L, 3)) RefuseMemberValue(L, "number");
  // Narrowed before the test, so the check sees the value that will be stored: 1e-50 is positive
  // as a double but becomes 0 here and is refused.
  float value = static_cast<float>(lua_tonumber(L, 3));
  // Written as a negation so that NaN is refused too; value <= 0 would let it through.
  if (member.kind != MemberKind::kFloat && !(value > 0)) {
    // Index 2 holds the key as the script spelled it, which may differ in case from the table's
    // name.
    luaL_error(L, "'%s' should be positive", lua_tostring(L, 2));
  }
  if (member.kind == MemberKind::kPositiveDouble) {
    // The field is a double but gets the single-precision value: 0.05 is stored as about
    // 0.0500000007.
    FieldAt<double>(object, member) = value;
  } else {
    FieldAt<float>(object, member) = value;
  }
}

// Never returns null, since luaL_typerror raises. The check matters because a script can fetch a
// handler through getmetatable and call it with any value.
void* CheckObject(lua_State* L, const ObjectKind& kind) {
  void* object = ToScriptObject(L, 1, kind.metatable);
  if (object == nullptr) luaL_typerror(L, 1, kind.metatable);
  return object;
}

// __index (object, key)
template <const ObjectKind& kind>
int IndexMember(lua_State* L) {
  void* object = CheckObject(L, kind);
  const Member* member = FindMember(L, kind);
  if (member == nullptr) return RefuseName(L, kind);
  PushMember(L, object, *member);
  return 1;
}

// __newindex (object, key, value)
template <const ObjectKind& kind>
int AssignMember(lua_State* L) {
  void* object = CheckObject(L, kind);
  const Member* member = FindMember(L, kind);
  if (member == nullptr) return RefuseName(L, kind);
  StoreMember(L, object, kind, *member);
  return 0;
}

// __gc (object). The text pointer is cleared, so a script that calls the finaliser itself
// releases nothing twice.
template <typename Object, const ObjectKind& kind>
int ReleaseObject(lua_State* L) {
  // A wrong argument is ignored here instead of raising an error as the member handlers do.
  auto* object = static_cast<Object*>(ToScriptObject(L, 1, kind.metatable));
  if (object != nullptr) ReplaceText(object->info.DataString, nullptr);
  return 0;
}

// A new userdata of Object, zeroed, with its metatable: from here on the finaliser owns the text.
template <typename Object>
Object* PushObject(lua_State* L, const char* metatable) {
  // Zeroing sets what the callers leave alone: flags off, placement at the origin with no turn,
  // and a null text that the finaliser can meet without harm.
  auto* object = static_cast<Object*>(lua_newuserdata(L, sizeof(Object)));
  *object = Object{};
  luaL_getmetatable(L, metatable);
  lua_setmetatable(L, -2);
  // Allocated after the Lua calls above, so an error raised by one of them cannot leak the copy.
  object->info.DataString = NewWideText("0", 1);
  return object;
}

}  // namespace

void PushLinearBarcode(lua_State* L, int32_t type) {
  auto* object = PushObject<LinearBarcodeObject>(L, kLinearMeta);
  LinearBarcodeInfo& info = object->info;
  // At 500 bits per millimetre, 5000 bits become 10. A later change of units does not rescale the
  // stored number here.
  info.height = BitsToUnits(kLinearHeightBits);
  info.width = BitsToUnits(kLinearWidthBits);
  info.type = type;
  info.HatchingType = kDefaultHatching;
  info.LineGap = BitsToUnits(kLineGapBits);
  info.PrintRatio = kDefaultPrintRatio;
}

void PushDataMatrix(lua_State* L) {
  auto* object = PushObject<DataMatrixObject>(L, kDataMatrixMeta);
  DataMatrixBarcodeInfo& info = object->info;
  info.height = BitsToUnits(kDataMatrixHeightBits);
  info.format = kCodeFormatDefault;
  info.HatchingType = kDefaultHatching;
  info.LineGap = BitsToUnits(kLineGapBits);
  // Automatic expansion starts off, so a text too long for this size is refused at marking until
  // the script sets matrixsize or autoexpand.
  info.MatrixSize = kMatrix10x10;
  info.QuietZoneSize = TruncateToInt32(BitsToUnits(kDataMatrixQuietZoneBits));
  // Not a length, so the units in force do not scale it.
  object->dot_duration = kDefaultDotDuration;
}

LinearBarcodeObject* ToLinearBarcode(lua_State* L, int index) {
  return static_cast<LinearBarcodeObject*>(ToScriptObject(L, index, kLinearMeta));
}

DataMatrixObject* ToDataMatrix(lua_State* L, int index) {
  return static_cast<DataMatrixObject*>(ToScriptObject(L, index, kDataMatrixMeta));
}

void RegisterBarcodeObjectMetatables(lua_State* L) {
  // The object type and the kind must belong together: ReleaseObject checks the metatable of the
  // kind but finds the text through the type.
  RegisterObjectMetatable(L, kLinearMeta, IndexMember<kLinearKind>, AssignMember<kLinearKind>,
                          ReleaseObject<LinearBarcodeObject, kLinearKind>);
  RegisterObjectMetatable(L, kDataMatrixMeta, IndexMember<kDataMatrixKind>,
                          AssignMember<kDataMatrixKind>,
                          ReleaseObject<DataMatrixObject, kDataMatrixKind>);
}

}  // namespace vantrel
