// The script's text objects: full userdata whose bytes are the records that the text renderer
// reads (glyphant.h), so that marking hands a record over in place. Horizontal text has the
// metatable "_textmetatable", arc text "_arctextmetatable". Members are named without regard to
// case and are write only, except the measuring members, which are read only
// (text_measuring.h); lengths are in script units, angles are set in degrees and kept in radians.
// Besides the members of the text records, fillspacing, fillangle and filloutline (default
// true) set the fill of outline fonts (glyphant.h).
//
// Each object owns its strings (allocated with new[]): the text as set (UTF-8), the font name
// and the text to render (UTF-16). A new value releases the old one; the finaliser releases
// what is left.
#ifndef VANTREL_ENGINE_EXTENSIONS_TEXT_OBJECTS_H_
#define VANTREL_ENGINE_EXTENSIONS_TEXT_OBJECTS_H_

#include <cstddef>

#include "glyphant/glyphant.h"

struct lua_State;

namespace vantrel {

// Registers the two object metatables with their member handlers and finalisers.
void RegisterTextObjectMetatables(lua_State* L);

// Push a new object with the defaults in the units in force (height 1000 bits, arc radius
// 20000 bits). Need the metatables.
void PushHorizontalText(lua_State* L);
void PushArcText(lua_State* L);

// The object at index, or null when the value there is not an object of that kind.
GlyphantHorizontalText* ToHorizontalText(lua_State* L, int index);
GlyphantArcText* ToArcText(lua_State* L, int index);

// Replaces *field with a zero-terminated UTF-16 copy of the UTF-8 bytes (malformed bytes become
// U+FFFD), releasing the old copy. Raises nothing.
void ReplaceWideText(char16_t** field, const char* utf8, size_t length);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_TEXT_OBJECTS_H_
