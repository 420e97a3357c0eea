// The `image` library's marking primitives: moves, lines, polylines, boxes, arcs, circles and
// dots, in user units with angles in degrees. Each function checks its argument count and every
// argument before it emits anything, so a rejected call leaves no partial shape.
#ifndef VANTREL_ENGINE_GEOMETRY_IMAGE_LIBRARY_H_
#define VANTREL_ENGINE_GEOMETRY_IMAGE_LIBRARY_H_

#include <span>

#include "lua.hpp"

namespace vantrel {

// Adds the primitives, followed by marking_functions (the image functions that draw through the
// marking extensions, image.text and image.barcode, which stand above this library), to the
// global table `image` (created if absent; other image functions, the transforms, join the same
// table).
void RegisterImageLibrary(lua_State* L, std::span<const luaL_Reg> marking_functions);

// The arc of image.arc with its z, for replayed images: centre (cx, cy), start and sweep in
// radians, and no test of the radius. Job thread; may reach the send sequence.
void MarkArc3D(float cx, float cy, float z, float radius, float start, float sweep);

// The global script function setunits(n): the language's integer check, then SetUnits(n).
int SetUnitsFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_IMAGE_LIBRARY_H_
