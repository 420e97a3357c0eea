// The `text` library: the constructors of horizontal and arc text objects, with the tables that
// text scripts use (the object metatables and the `arctextalign` enumeration).
#ifndef VANTREL_ENGINE_EXTENSIONS_TEXT_LIBRARY_H_
#define VANTREL_ENGINE_EXTENSIONS_TEXT_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Registers the metatables "_textmetatable" and "_arctextmetatable", the enumeration table
// `arctextalign` (baseline 0, ascender 1, descender 2, center 3) and the global table `text`
// with `horizontal` and `arc`, in that order.
void RegisterTextTables(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_TEXT_LIBRARY_H_
