// Marking text objects: image.text(object) has the text renderer turn the object's text into
// strokes in its font and marks each stroke as a jump to its start and a mark to its end through
// the current transform. Horizontal text turns by its angle about its anchor (x, y).
#ifndef VANTREL_ENGINE_EXTENSIONS_TEXT_MARKING_H_
#define VANTREL_ENGINE_EXTENSIONS_TEXT_MARKING_H_

struct lua_State;

namespace vantrel {

// The script function image.text(object). An object without text marks nothing; with variable
// tags on, the text is expanded first (token_expansion.h, globals substituted). The renderer
// runs to its end before the first stroke is sent, and the transform is restored whatever
// happens while marking (a stop, a pause, an interlock handler's error).
int ImageTextFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_TEXT_MARKING_H_
