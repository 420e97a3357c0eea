/*
 * Defines the Lua constructors of barcode objects; each pushes one new object and returns it.
 * Where a constructor has a fixed type, that type is a template argument. Where the script may
 * choose a variant, a SubTypes record maps its small number to the generator's type and carries
 * the error text. The constructors are registered separately from the metatables and enumerations.
 */
#include "engine/extensions/barcode_library.h"

#include <cstddef>
#include <cstdint>

#include "barcodes/barcodes.h"
#include "engine/core/float_conversion.h"
#include "engine/extensions/barcode_enumerations.h"
#include "engine/extensions/barcode_objects.h"
#include "lua.hpp"

namespace vantrel {
namespace {

// The barcode types of a constructor that takes a sub-type, indexed by the sub-type, and the
// refusal of any other sub-type.
struct SubTypes {
  const int32_t* types;
  size_t count;
  const char* refusal;
};

// The order of these five arrays must follow the values in barcode_enumerations.cc. Reordering one
// still compiles, but changes the barcode that a script's number selects.
constexpr int32_t kCode128Types[] = {kBarcodeCode128Auto, kBarcodeCode128A, kBarcodeCode128B,
                                     kBarcodeCode128C};
constexpr int32_t kCode93Types[] = {kBarcodeCode93, kBarcodeCode93FullAscii};
constexpr int32_t kEanTypes[] = {kBarcodeEan8,  kBarcodeEan8AddOn2,  kBarcodeEan8AddOn5,
                                 kBarcodeEan13, kBarcodeEan13AddOn2, kBarcodeEan13AddOn5};
constexpr int32_t kUpcaTypes[] = {kBarcodeUpcA, kBarcodeUpcAAddOn2, kBarcodeUpcAAddOn5};
constexpr int32_t kUpceTypes[] = {kBarcodeUpcE, kBarcodeUpcEAddOn2, kBarcodeUpcEAddOn5};

// N is deduced from the array, so the range check in NewLinearWithSubType follows its length.
template <size_t N>
constexpr SubTypes MakeSubTypes(const int32_t (&types)[N], const char* refusal) {
  return {types, N, refusal};
}

// The refusals are the texts scripts have always received, unbalanced brackets included.
constexpr SubTypes kCode128 = MakeSubTypes(
    kCode128Types,
    "Code 128 does not support this sub type. Use one of [Code128.Code128, Code128.Code128A, "
    "Code128.Code128B, Code128.Code128C]");
constexpr SubTypes kCode93 = MakeSubTypes(
    kCode93Types,
    "Code 93 does not support this sub type. Use one of [Code93.Code93, Code93.Code93fullAscii]");
constexpr SubTypes kEan = MakeSubTypes(
    kEanTypes,
    "Ean does not support this sub type. Use one of [Ean.Ean8, Ean.Ean8p2, Ean.Ean8p5, "
    "Ean.Ean13, Ean.Ean13p2, Ean.Ean13p5]");
constexpr SubTypes kUpca = MakeSubTypes(
    kUpcaTypes,
    "Upca does not support this sub type. Use one of [Upca.Upca, Upca.Upcap2, Upca.Upcap5");
constexpr SubTypes kUpce = MakeSubTypes(
    kUpceTypes,
    "Upce does not support this sub type. Use one of [Upca.Upce, Upca.Upcep2, Upca.Upcep5");

// The sub-type is read only when exactly one argument is given; otherwise it is 0.
template <const SubTypes& sub_types>
int NewLinearWithSubType(lua_State* L) {
  int32_t sub_type = 0;
  if (lua_gettop(L) == 1) {
    // luaL_checknumber raises an error for anything that is not a number or a numeric string. The
    // fraction is then dropped, so code128(2.9) selects sub-type 2.
    sub_type = TruncateToInt32(luaL_checknumber(L, 1));
    if (sub_type < 0 || static_cast<size_t>(sub_type) >= sub_types.count) {
      // luaL_error does not return, so the index used below is in range. The text goes through %s
      // and is not itself read as a format.
      return luaL_error(L, "%s", sub_types.refusal);
    }
  }
  PushLinearBarcode(L, sub_types.types[sub_type]);
  return 1;
}

// Each type gets its own instance, which is a plain C function that the registration array can
// hold without an upvalue.
template <int32_t type>
int NewLinear(lua_State* L) {
  PushLinearBarcode(L, type);
  return 1;
}

// No argument is checked here, so surplus ones raise no error.
int NewDataMatrix(lua_State* L) {
  PushDataMatrix(L);
  return 1;
}

// The pair of null pointers marks the end of the array for luaL_register.
const luaL_Reg kBarcodesFunctions[] = {
    {"datamatrix", NewDataMatrix},
    {"codabar", NewLinear<kBarcodeCodabar>},
    {"code128", NewLinearWithSubType<kCode128>},
    {"msi", NewLinear<kBarcodeMsi>},
    {"code11", NewLinear<kBarcodeCode11>},
    {"code2of5", NewLinear<kBarcodeInterleaved2of5>},
    {"code39", NewLinear<kBarcodeCode39>},
    {"code93", NewLinearWithSubType<kCode93>},
    {"ean", NewLinearWithSubType<kEan>},
    {"upca", NewLinearWithSubType<kUpca>},
    {"upce", NewLinearWithSubType<kUpce>},
    {nullptr, nullptr},
};

}  // namespace

void RegisterBarcodesLibrary(lua_State* L) {
  luaL_register(L, "barcodes", kBarcodesFunctions);
  // luaL_register leaves the library table on the stack; popping it restores the caller's stack.
  lua_pop(L, 1);
}

void RegisterBarcodeTables(lua_State* L) {
  InitBarcode();
  RegisterBarcodeObjectMetatables(L);
  RegisterBarcodeEnumerations(L);
}

}  // namespace vantrel
