// The enumeration tables of the barcode objects' settings: hatchstyle, datamatrixformat, the
// sub-types of code128, code93, ean, upca and upce, and datamatrixsize, whose members are
// computed from their names and cannot be assigned.
#ifndef VANTREL_ENGINE_EXTENSIONS_BARCODE_ENUMERATIONS_H_
#define VANTREL_ENGINE_EXTENSIONS_BARCODE_ENUMERATIONS_H_

struct lua_State;

namespace vantrel {

// Creates the tables as globals, in the order hatchstyle, datamatrixformat, code128, code93,
// ean, upca, upce, datamatrixsize.
void RegisterBarcodeEnumerations(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_BARCODE_ENUMERATIONS_H_
