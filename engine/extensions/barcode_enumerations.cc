/*
 * Builds the global Lua tables that give names to barcode settings. Seven of them are filled from
 * constant arrays of names and numbers and then finished by MakeEnumTable. The eighth,
 * datamatrixsize, stays empty: its metatable sends reads to a search of kNamedSizes and sends
 * assignments to an error.
 */
#include "engine/extensions/barcode_enumerations.h"

#include <cstdint>
#include <cstring>

#include "engine/core/script_conventions.h"
#include "lua.hpp"

namespace vantrel {
namespace {

struct EnumerationMember {
  const char* name;
  float value;
};

// One global table to create. The count travels with members because a plain pointer no longer
// knows the length of its array.
struct Enumeration {
  const char* global;
  const char* metatable;
  const char* type_name;
  const EnumerationMember* members;
  size_t count;
};

// Values are written out, not taken from the position: 4 has no name, so helix, the fifth entry,
// is 5.
const EnumerationMember kHatchStyles[] = {
    {"horizontal", 0}, {"vertical", 1}, {"horizontalserpentine", 2},
    {"verticalserpentine", 3}, {"helix", 5}, {"dot", 6},
};
const EnumerationMember kDataMatrixFormats[] = {
    {"default", 0}, {"industry", 1}, {"macro05", 2}, {"macro06", 3},
};
// The values of this array and the four after it serve as indexes into the type arrays of
// barcode_library.cc. For example, ean.ean13 is 3 and selects kEanTypes[3], which is
// kBarcodeEan13.
const EnumerationMember kCode128Types[] = {
    {"code128", 0}, {"code128a", 1}, {"code128b", 2}, {"code128C", 3},
};
const EnumerationMember kCode93Types[] = {{"code93", 0}, {"code93fullascii", 1}};
const EnumerationMember kEanTypes[] = {
    {"ean8", 0}, {"ean8p2", 1}, {"ean8p5", 2}, {"ean13", 3}, {"ean13p2", 4}, {"ean13p5", 5},
};
const EnumerationMember kUpcaTypes[] = {{"upca", 0}, {"upcap2", 1}, {"upcap5", 2}};
const EnumerationMember kUpceTypes[] = {{"upce", 0}, {"upcep2", 1}, {"upcep5", 2}};

// Taking the array by reference lets the compiler deduce N, so the count follows the initialiser
// when members are added.
template <size_t N>
constexpr Enumeration MakeEnumeration(const char* global, const char* metatable,
                                      const char* type_name,
                                      const EnumerationMember (&members)[N]) {
  return {global, metatable, type_name, members, N};
}

const Enumeration kEnumerations[] = {
    MakeEnumeration("hatchstyle", "_hatchstylemeta", "HatchStyle", kHatchStyles),
    MakeEnumeration("datamatrixformat", "_datamatrixformatmeta", "DataMatrixFormat",
                    kDataMatrixFormats),
    MakeEnumeration("code128", "_code128meta", "Code128", kCode128Types),
    MakeEnumeration("code93", "_code93meta", "Code93", kCode93Types),
    MakeEnumeration("ean", "_eanmeta", "Ean", kEanTypes),
    MakeEnumeration("upca", "_upcameta", "Upca", kUpcaTypes),
    MakeEnumeration("upce", "_upcemeta", "Upce", kUpceTypes),
};

// The new table stays on the Lua stack until lua_setglobal pops it, so the helpers called in
// between must leave it on top.
void RegisterEnumeration(lua_State* L, const Enumeration& enumeration) {
  lua_newtable(L);
  for (size_t i = 0; i < enumeration.count; ++i) {
    SetEnumMember(L, enumeration.members[i].name, enumeration.members[i].value);
  }
  MakeEnumTable(L, enumeration.metatable, enumeration.type_name);
  lua_setglobal(L, enumeration.global);
}

// The named DataMatrix sizes. A name is "S" or "s" followed by exactly the text here; the sizes
// 8 x 18, 8 x 32, 88 x 88 and 132 x 132 have no name.
struct NamedSize {
  const char* dimensions;
  int32_t rows;
  int32_t columns;
};
const NamedSize kNamedSizes[] = {
    {"10x10", 10, 10},   {"12x12", 12, 12},   {"12x26", 12, 26},     {"12x36", 12, 36},
    {"14x14", 14, 14},   {"16x16", 16, 16},   {"16x36", 16, 36},     {"16x48", 16, 48},
    {"18x18", 18, 18},   {"20x20", 20, 20},   {"22x22", 22, 22},     {"24x24", 24, 24},
    {"26x26", 26, 26},   {"32x32", 32, 32},   {"36x36", 36, 36},     {"40x40", 40, 40},
    {"44x44", 44, 44},   {"48x48", 48, 48},   {"52x52", 52, 52},     {"64x64", 64, 64},
    {"72x72", 72, 72},   {"80x80", 80, 80},   {"96x96", 96, 96},     {"104x104", 104, 104},
    {"120x120", 120, 120}, {"144x144", 144, 144},
};

// Names of five characters or fewer are refused before the table is searched.
constexpr size_t kShortestSizeName = 6;

// Returns an entry of kNamedSizes, or null if the name is unknown. Only the leading S may be in
// either case: s16x48 is found, S16X48 is not.
const NamedSize* FindNamedSize(const char* name, size_t length) {
  if (length < kShortestSizeName || (name[0] != 'S' && name[0] != 's')) return nullptr;
  for (const NamedSize& size : kNamedSizes) {
    // The length test comes first. It keeps memcmp inside both strings and stops S12x120 from
    // matching 12x12.
    if (std::strlen(size.dimensions) == length - 1 &&
        std::memcmp(size.dimensions, name + 1, length - 1) == 0) {
      return &size;
    }
  }
  return nullptr;
}

// __index (table, name) of datamatrixsize: the size as rows x 256 + columns.
int DataMatrixSizeByName(lua_State* L) {
  const NamedSize* size = nullptr;
  // lua_tolstring would also accept a number and convert it in place, so the type is tested first
  // and a number key goes to the refusal.
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t length;
    const char* name = lua_tolstring(L, 2, &length);
    size = FindNamedSize(name, length);
  }
  if (size == nullptr) {
    return RefuseMemberKey(L, "DataMatrixSize");
  }
  // S16x48 gives 16 * 256 + 48 = 4144. The OR equals a sum because no column count in the table
  // reaches 256.
  lua_pushinteger(L, (size->rows << 8) | size->columns);
  return 1;
}

// __newindex (table, name, value) of datamatrixsize.
int RefuseSizeAssignment(lua_State* L) {
  return luaL_error(L, "'%s' is a read only member", KeyText(L));
}

void RegisterDataMatrixSizes(lua_State* L) {
  lua_newtable(L);
  // Lua consults __index and __newindex only for absent keys. Since the table is never filled,
  // both functions see every ordinary read and write.
  SetAccessMetatable(L, "_datamatrixsizemeta", DataMatrixSizeByName, RefuseSizeAssignment);
  lua_setglobal(L, "datamatrixsize");
}

}  // namespace

void RegisterBarcodeEnumerations(lua_State* L) {
  for (const Enumeration& enumeration : kEnumerations) RegisterEnumeration(L, enumeration);
  RegisterDataMatrixSizes(L);
}

}  // namespace vantrel
