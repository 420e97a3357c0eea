// The script's barcode objects: full userdata whose first bytes are the record that libbarcodes
// takes, so that marking hands the record over unchanged, followed by where and how the symbol is
// placed. Members are read and written through the metatables "_linearbarcode" and
// "_datamatrix", by name without regard to case; every length is in script units.
//
// Each object owns the zero-terminated UTF-16 copy of its text (allocated with new[]); a new text
// releases the old copy and the finaliser releases the last one.
#ifndef VANTREL_ENGINE_EXTENSIONS_BARCODE_OBJECTS_H_
#define VANTREL_ENGINE_EXTENSIONS_BARCODE_OBJECTS_H_

#include <cstddef>
#include <cstdint>

#include "barcodes/barcodes.h"

struct lua_State;

namespace vantrel {

// Where a symbol goes: its lower-left corner in the current frame, the elevation added to z, the
// angle in degrees about that corner.
struct BarcodePlacement {
  float x;
  float y;
  float elevation;
  float angle;
};

struct LinearBarcodeObject {
  LinearBarcodeInfo info;
  BarcodePlacement placement;
};
static_assert(offsetof(LinearBarcodeObject, info) == 0);

struct DataMatrixObject {
  DataMatrixBarcodeInfo info;
  BarcodePlacement placement;
  float dot_duration;  // the dwell of each dot of dot hatching, in the hardware's dwell unit
};
static_assert(offsetof(DataMatrixObject, info) == 0);

// The dwell of a new DataMatrix object's dots.
inline constexpr float kDefaultDotDuration = 100.0f;

// Pushes a new linear object of barcode type `type` with the defaults in the units in force.
// Needs the metatables of RegisterBarcodeObjectMetatables.
void PushLinearBarcode(lua_State* L, int32_t type);

// Pushes a new DataMatrix object with the defaults in the units in force.
void PushDataMatrix(lua_State* L);

// The object at index, or null when the value there is not an object of that kind.
LinearBarcodeObject* ToLinearBarcode(lua_State* L, int index);
DataMatrixObject* ToDataMatrix(lua_State* L, int index);

// Registers the two object metatables with their member handlers and finalisers.
void RegisterBarcodeObjectMetatables(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_BARCODE_OBJECTS_H_
