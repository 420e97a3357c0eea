#include "engine/extensions/text_objects.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/core/float_conversion.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/text_measuring.h"
#include "engine/extensions/wide_text.h"
#include "engine/stream/coordinates.h"
#include "lua.hpp"

// The handlers below check a value before they store it and keep nothing with a destructor alive
// across a call that may raise a script error (errors unwind with longjmp).

namespace vantrel {
namespace {

constexpr const char* kHorizontalMeta = "_textmetatable";
constexpr const char* kArcMeta = "_arctextmetatable";

// Defaults in bits, converted to script units when an object is made.
constexpr float kHeightBits = 1000.0f;
constexpr float kRadiusBits = 20000.0f;

// Degrees to radians, in double precision, rounded to single.
constexpr double kRadiansPerDegree = 0.01745329238474369;

enum class MemberKind {
  kText,       // char* UTF-8 with its zero, owned; a string or a number
  kFont,       // char16_t* UTF-16, owned; a string or a number
  kFlag,       // bool
  kClockwise,  // int32_t direction: 0 for true, 1 for false
  kAngle,      // float radians, set in degrees
  kAlignment,  // int32_t, a number truncated, no range test
  kFloat,      // float, any number
};

struct Member {
  const char* name;  // lower case; the lists are sorted for IsKnownName
  MemberKind kind;
  size_t offset;
};

struct ObjectKind {
  const char* metatable;
  const char* type_name;  // in the refusals
  const Member* members;
  size_t member_count;
  const char* const* sorted_names;
};

#define HORIZONTAL(field) offsetof(GlyphantHorizontalText, field)
constexpr Member kHorizontalMembers[] = {
    {"angle", MemberKind::kAngle, HORIZONTAL(Angle)},
    {"charactergap", MemberKind::kFloat, HORIZONTAL(CharacterGap)},
    {"elevation", MemberKind::kFloat, HORIZONTAL(Elevation)},
    {"evaluatevariabletags", MemberKind::kFlag, HORIZONTAL(EvaluateVariableTags)},
    {"fillangle", MemberKind::kAngle, HORIZONTAL(Fill.FillAngle)},
    {"filloutline", MemberKind::kFlag, HORIZONTAL(Fill.FillOutline)},
    {"fillspacing", MemberKind::kFloat, HORIZONTAL(Fill.FillSpacing)},
    {"font", MemberKind::kFont, HORIZONTAL(FontName)},
    {"height", MemberKind::kFloat, HORIZONTAL(Height)},
    {"scalex", MemberKind::kFloat, HORIZONTAL(ScaleX)},
    {"scaley", MemberKind::kFloat, HORIZONTAL(ScaleY)},
    {"text", MemberKind::kText, HORIZONTAL(TextAsSet)},
    {"x", MemberKind::kFloat, HORIZONTAL(X)},
    {"y", MemberKind::kFloat, HORIZONTAL(Y)},
};
#undef HORIZONTAL

#define ARC(field) offsetof(GlyphantArcText, field)
constexpr Member kArcMembers[] = {
    {"align", MemberKind::kAlignment, ARC(Alignment)},
    {"centerx", MemberKind::kFloat, ARC(CenterX)},
    {"centery", MemberKind::kFloat, ARC(CenterY)},
    {"charactergap", MemberKind::kFloat, ARC(CharacterGap)},
    {"clockwise", MemberKind::kClockwise, ARC(Direction)},
    {"elevation", MemberKind::kFloat, ARC(Elevation)},
    {"evaluatevariabletags", MemberKind::kFlag, ARC(EvaluateVariableTags)},
    {"fillangle", MemberKind::kAngle, ARC(Fill.FillAngle)},
    {"filloutline", MemberKind::kFlag, ARC(Fill.FillOutline)},
    {"fillspacing", MemberKind::kFloat, ARC(Fill.FillSpacing)},
    {"font", MemberKind::kFont, ARC(FontName)},
    {"height", MemberKind::kFloat, ARC(Height)},
    {"radius", MemberKind::kFloat, ARC(Radius)},
    {"startangle", MemberKind::kAngle, ARC(StartAngle)},
    {"text", MemberKind::kText, ARC(TextAsSet)},
};
#undef ARC

constexpr size_t kHorizontalCount = sizeof kHorizontalMembers / sizeof kHorizontalMembers[0];
constexpr size_t kArcCount = sizeof kArcMembers / sizeof kArcMembers[0];

template <size_t N>
struct SortedNames {
  explicit constexpr SortedNames(const Member (&members)[N]) {
    for (size_t i = 0; i < N; ++i) names[i] = members[i].name;
  }
  const char* names[N] = {};
};
constexpr SortedNames<kHorizontalCount> kHorizontalNames(kHorizontalMembers);
constexpr SortedNames<kArcCount> kArcNames(kArcMembers);

// IsKnownName searches the names by halves: they must stay in ascending byte order.
template <size_t N>
constexpr bool IsSorted(const Member (&members)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (!(std::string_view(members[i - 1].name) < std::string_view(members[i].name))) return false;
  }
  return true;
}
static_assert(IsSorted(kHorizontalMembers) && IsSorted(kArcMembers));

const ObjectKind kHorizontalKind = {kHorizontalMeta, "Text", kHorizontalMembers, kHorizontalCount,
                                    kHorizontalNames.names};
const ObjectKind kArcKind = {kArcMeta, "ArcText", kArcMembers, kArcCount, kArcNames.names};

template <typename T>
T& FieldAt(void* object, const Member& member) {
  return *reinterpret_cast<T*>(static_cast<char*>(object) + member.offset);
}

const Member* FindMember(lua_State* L, const ObjectKind& kind) {
  return FindMemberOfKey(L, kind.members, kind.member_count);
}

int RefuseName(lua_State* L, const ObjectKind& kind) { return RefuseMemberKey(L, kind.type_name); }

void ReplaceUtf8Text(char** field, const char* utf8, size_t length) {
  char* copy = new char[length + 1];
  std::memcpy(copy, utf8, length);
  copy[length] = '\0';
  delete[] *field;
  *field = copy;
}

// Checks the value at index 3 for member, then stores it.
void StoreMember(lua_State* L, void* object, const ObjectKind& kind, const Member& member) {
  switch (member.kind) {
    case MemberKind::kText:
    case MemberKind::kFont: {
      if (!lua_isstring(L, 3)) RefuseMemberValue(L, "string");
      size_t length;
      const char* utf8 = lua_tolstring(L, 3, &length);
      if (member.kind == MemberKind::kText) {
        WarnOfInvalidUtf8(L, kind.type_name, member.name, utf8, length);
        ReplaceUtf8Text(&FieldAt<char*>(object, member), utf8, length);
      } else {
        ReplaceWideText(&FieldAt<char16_t*>(object, member), utf8, length);
      }
      return;
    }
    case MemberKind::kFlag:
    case MemberKind::kClockwise: {
      if (!lua_isboolean(L, 3)) RefuseMemberValue(L, "boolean");
      bool on = lua_toboolean(L, 3) != 0;
      if (member.kind == MemberKind::kFlag) {
        FieldAt<bool>(object, member) = on;
      } else {
        FieldAt<int32_t>(object, member) = on ? 0 : 1;
      }
      return;
    }
    case MemberKind::kAlignment:
      if (!lua_isnumber(L, 3)) RefuseMemberValue(L, "EN_ALIGNMENT");
      FieldAt<int32_t>(object, member) = TruncateToInt32(lua_tonumber(L, 3));
      return;
    case MemberKind::kAngle:
      if (!lua_isnumber(L, 3)) RefuseMemberValue(L, "number");
      FieldAt<float>(object, member) = static_cast<float>(lua_tonumber(L, 3) * kRadiansPerDegree);
      return;
    case MemberKind::kFloat:
      if (!lua_isnumber(L, 3)) RefuseMemberValue(L, "number");
      FieldAt<float>(object, member) = static_cast<float>(lua_tonumber(L, 3));
      return;
  }
}

// __index (object, key): the measuring members are read only (text_measuring.h), every other
// member is write only.
template <typename Record, const ObjectKind& kind>
int ReadMember(lua_State* L) {
  if (auto* record = static_cast<Record*>(ToScriptObject(L, 1, kind.metatable))) {
    if (PushMeasuringMember(L, record)) return 1;
  }
  const char* name = KeyText(L);
  if (IsKnownName(name, kind.sorted_names, kind.member_count)) {
    return luaL_error(L, "'%s' is write only member of '%s'", name, kind.type_name);
  }
  return RefuseName(L, kind);
}

// __newindex (object, key, value). The handler is reachable from scripts through the metatable,
// so the object is checked before anything is written into it.
template <const ObjectKind& kind>
int WriteMember(lua_State* L) {
  void* object = ToScriptObject(L, 1, kind.metatable);
  if (object == nullptr) return luaL_typerror(L, 1, kind.metatable);
  const Member* member = FindMember(L, kind);
  if (member == nullptr) {
    const char* name = KeyText(L);
    if (IsKnownName(name, kMeasuringMembers, kMeasuringMemberCount)) {
      return luaL_error(L, "'%s' is read only member of '%s'", name, kind.type_name);
    }
    return RefuseName(L, kind);
  }
  StoreMember(L, object, kind, *member);
  return 0;
}

// __gc (object). Pointers are cleared, so a script that calls the finaliser itself releases
// nothing twice.
template <typename Record, const ObjectKind& kind>
int ReleaseObject(lua_State* L) {
  auto* record = static_cast<Record*>(ToScriptObject(L, 1, kind.metatable));
  if (record == nullptr) return 0;
  delete[] record->FontName;
  delete[] record->Text;
  delete[] record->TextAsSet;
  record->FontName = nullptr;
  record->Text = nullptr;
  record->TextAsSet = nullptr;
  return 0;
}

template <typename Record>
Record* PushRecord(lua_State* L, const char* metatable) {
  auto* record = static_cast<Record*>(lua_newuserdata(L, sizeof(Record)));
  std::memset(static_cast<void*>(record), 0, sizeof(Record));
  luaL_getmetatable(L, metatable);
  lua_setmetatable(L, -2);
  return record;
}

}  // namespace

void ReplaceWideText(char16_t** field, const char* utf8, size_t length) {
  char16_t* copy = NewWideText(utf8, length);
  delete[] *field;
  *field = copy;
}

void PushHorizontalText(lua_State* L) {
  auto* text = PushRecord<GlyphantHorizontalText>(L, kHorizontalMeta);
  text->Height = BitsToUnits(kHeightBits);
  text->ScaleX = 1.0f;
  text->ScaleY = 1.0f;
  text->EvaluateVariableTags = true;
  text->Fill.FillOutline = true;
}

void PushArcText(lua_State* L) {
  auto* text = PushRecord<GlyphantArcText>(L, kArcMeta);
  text->Height = BitsToUnits(kHeightBits);
  text->Radius = BitsToUnits(kRadiusBits);
  text->Alignment = GLYPHANT_ALIGN_BASELINE;
  text->Direction = 0;
  text->EvaluateVariableTags = true;
  text->Fill.FillOutline = true;
}

GlyphantHorizontalText* ToHorizontalText(lua_State* L, int index) {
  return static_cast<GlyphantHorizontalText*>(ToScriptObject(L, index, kHorizontalMeta));
}

GlyphantArcText* ToArcText(lua_State* L, int index) {
  return static_cast<GlyphantArcText*>(ToScriptObject(L, index, kArcMeta));
}

void RegisterTextObjectMetatables(lua_State* L) {
  RegisterObjectMetatable(L, kHorizontalMeta, ReadMember<GlyphantHorizontalText, kHorizontalKind>,
                          WriteMember<kHorizontalKind>,
                          ReleaseObject<GlyphantHorizontalText, kHorizontalKind>);
  RegisterObjectMetatable(L, kArcMeta, ReadMember<GlyphantArcText, kArcKind>, WriteMember<kArcKind>,
                          ReleaseObject<GlyphantArcText, kArcKind>);
}

}  // namespace vantrel
