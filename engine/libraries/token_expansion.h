// Bracket-token expansion: "[HH]:[mm]" becomes the current local time, and with substitution on,
// "[name]" becomes the text of the global script variable `name`. Used by `datetime` and by the
// text objects of image.text.
//
// Rules, left to right: outside brackets every byte is copied (a lone ']' too). '[' opens a token;
// "[[" writes one '['; a '[' inside a token copies the token so far unchanged and opens a new one
// there; ']' closes it. "[]" writes nothing; a date token writes its value; with substitution on,
// a global (looked up raw, so no metamethod runs) holding a string or a number writes its text;
// anything else is copied unchanged, brackets included. A token still open at the end is dropped.
//
// Date tokens (case matters): m mm s ss h hh H HH tt D DD DDD DDDD M MM MMM MMMM YY YYYY, and the
// calendar tokens W WW (ISO 8601 week), GG GGGG (its week-based year), J JJJ (day of the year;
// iso_calendar.h). Every token of one call reads the same moment of the library clock
// (library_clock.h).
#ifndef VANTREL_ENGINE_LIBRARIES_TOKEN_EXPANSION_H_
#define VANTREL_ENGINE_LIBRARIES_TOKEN_EXPANSION_H_

#include <string_view>

struct lua_State;

namespace vantrel {

// Pushes the expansion of `format` onto the stack of L as a string. Needs a few stack slots; may
// raise the language's memory error and nothing else, so the caller must keep no object with a
// destructor alive across the call. `format` must stay valid during the call (a string held by a
// slot of the caller's stack is).
void ExpandTokens(lua_State* L, std::string_view format, bool substitute_globals);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_TOKEN_EXPANSION_H_
