// The `string` library: the script state's only string functions (the language's own string
// library is not opened). Texts are UTF-8 and are taken up to their first zero byte; positions
// and lengths count characters, 1-based, and a search that finds nothing gives -1.
//
// A character is a sequence whose length its first byte decides (1 below 0x80 and for a stray
// continuation byte, 2 for 110xxxxx, 3 for 1110xxxx, 4 for anything else); nothing else is
// validated. A sequence cut short by the end of the text is one character of the bytes left, so
// no function reads past its text.
#ifndef VANTREL_ENGINE_LIBRARIES_STRING_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_STRING_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds toupper, tolower, characterat, substring, trimleft, trimright, trim, startswith, endswith,
// indexof, lastindexof, replace, split, length, concat, tohexstring and getBytes to the global
// table `string` (created if absent).
void RegisterStringLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_STRING_LIBRARY_H_
