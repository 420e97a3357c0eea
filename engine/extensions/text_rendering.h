// What marking and measuring a text object share: the text to render made from the text as set,
// the renderer's strokes gathered into the script state, and the script errors of a failed render.
#ifndef VANTREL_ENGINE_EXTENSIONS_TEXT_RENDERING_H_
#define VANTREL_ENGINE_EXTENSIONS_TEXT_RENDERING_H_

#include <cstddef>
#include <cstdint>

#include "glyphant/glyphant.h"

struct lua_State;

namespace vantrel {

// The strokes of one text, four floats x1, y1, x2, y2 each, in a userdata that the script state
// owns (pushed by RenderStrokes).
struct Strokes {
  const float* coordinates;
  size_t count;
};

// Makes the record's text to render from its text as set: expanded (globals substituted) with
// variable tags on, else as it is. False when there is nothing to render (no text, or an empty
// one after the expansion).
bool MakeTextToRender(lua_State* L, GlyphantHorizontalText* record);
bool MakeTextToRender(lua_State* L, GlyphantArcText* record);

// Renders the record (which has a text to render) and pushes its strokes as a userdata. Raises
// the script error of a failed render, with the character that the font lacks as the error's
// detail for the host (error_detail.h); raises "Font name is not correct or it is not embedded"
// when no font is set.
void RenderStrokes(lua_State* L, const GlyphantHorizontalText* record, Strokes* strokes);
void RenderStrokes(lua_State* L, const GlyphantArcText* record, Strokes* strokes);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_TEXT_RENDERING_H_
