// The UTF-16 strings that the barcode and text records own: zero-terminated copies allocated
// with new[], which the owner releases with delete[].
#ifndef VANTREL_ENGINE_EXTENSIONS_WIDE_TEXT_H_
#define VANTREL_ENGINE_EXTENSIONS_WIDE_TEXT_H_

#include <cstddef>

struct lua_State;

namespace vantrel {

// A new zero-terminated UTF-16 copy of the length UTF-8 bytes at utf8 (malformed bytes become
// U+FFFD). Raises nothing, so it may be called from a native function.
char16_t* NewWideText(const char* utf8, size_t length);

// Warns on the debug console (the tool's standard error) when the text that a script assigns to
// member of an object of type_name is not valid UTF-8: it would be marked with U+FFFD in place of
// the malformed bytes. Names the script line of the assignment and the first bad byte. Raises
// nothing.
void WarnOfInvalidUtf8(lua_State* L, const char* type_name, const char* member, const char* utf8,
                       size_t length);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_WIDE_TEXT_H_
