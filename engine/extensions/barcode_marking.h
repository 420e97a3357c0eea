// Marking barcode objects: image.barcode(object) has libbarcodes turn the object's record into
// fill geometry and emits it, placed by the object, as jumps, marks and dwells through the current
// transform.
#ifndef VANTREL_ENGINE_EXTENSIONS_BARCODE_MARKING_H_
#define VANTREL_ENGINE_EXTENSIONS_BARCODE_MARKING_H_

#include "barcodes/barcodes.h"

struct lua_State;

namespace vantrel {

// The script function image.barcode(object). A value that is not a barcode object marks nothing.
// The object is left unchanged; the fill data is released and the transform restored whatever
// happens while marking, a stop or an interlock handler's error included.
int ImageBarcodeFunction(lua_State* L);

// Emits the geometry of fill in the current frame: segments as marks, with a jump before each
// one that does not start where the previous one ended; dots as a jump and a dwell of
// dot_duration (truncated) each. Any other shape emits nothing. Reads only the BufferLength
// doubles of FilledArray, in whole segments or dots. Job thread only; may reach the send sequence.
void EmitFillData(const FillBufferInfo& fill, float dot_duration);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_BARCODE_MARKING_H_
