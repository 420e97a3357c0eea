// The `barcodes` library: the constructors of linear and DataMatrix barcode objects, and the
// tables that barcode scripts use (the object metatables and the barcode enumerations).
#ifndef VANTREL_ENGINE_EXTENSIONS_BARCODE_LIBRARY_H_
#define VANTREL_ENGINE_EXTENSIONS_BARCODE_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds the constructors datamatrix, codabar, code128, msi, code11, code2of5, code39, code93,
// ean, upca and upce to the global table `barcodes` (created if absent).
void RegisterBarcodesLibrary(lua_State* L);

// Resets the barcode generator's library-wide settings (InitBarcode), registers the object
// metatables and creates the barcode enumeration tables. Objects can be made only once this ran.
void RegisterBarcodeTables(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_BARCODE_LIBRARY_H_
