// The read-only members of the text objects that measure the text as image.text would mark it,
// without marking: `markedwidth` and `markedheight`, and `markedbox`, a new table with the fields
// left, bottom, right and top. All are in the object's own units (those of its x, y and height),
// in the frame that image.text marks in before the current transform: horizontal text turned by
// its angle about its anchor, arc text around its centre. The box is that of the letters'
// outlines (a fill lies inside them). A text with nothing to mark measures 0 by 0 at its anchor
// (horizontal) or centre (arc). Reading one renders the text: the errors are those of image.text.
#ifndef VANTREL_ENGINE_EXTENSIONS_TEXT_MEASURING_H_
#define VANTREL_ENGINE_EXTENSIONS_TEXT_MEASURING_H_

#include <cstddef>

#include "glyphant/glyphant.h"

struct lua_State;

namespace vantrel {

// The read-only member names, lower case, in ascending order (for IsKnownName).
inline constexpr const char* kMeasuringMembers[] = {"markedbox", "markedheight", "markedwidth"};
inline constexpr size_t kMeasuringMemberCount = 3;

// When the key (argument 2) of an __index handler names a read-only member, pushes its value
// for the record and returns true; false (nothing pushed) for any other key.
bool PushMeasuringMember(lua_State* L, GlyphantHorizontalText* record);
bool PushMeasuringMember(lua_State* L, GlyphantArcText* record);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_TEXT_MEASURING_H_
