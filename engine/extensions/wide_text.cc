/*
 * Turns script text into UTF-16 strings that the caller owns, and separately reports malformed
 * UTF-8 with its script line. The check changes nothing.
 */
#include "engine/extensions/wide_text.h"

#include <cstring>
#include <string>
#include <string_view>

#include "lua.hpp"
#include "platform/debug_console.h"
#include "platform/utf.h"

namespace vantrel {

char16_t* NewWideText(const char* utf8, size_t length) {
  std::u16string wide = Utf8ToUtf16(std::string_view(utf8, length));
  // The extra unit holds the terminator, so empty text gives a one-element array, never null.
  char16_t* copy = new char16_t[wide.size() + 1];
  std::memcpy(copy, wide.data(), wide.size() * sizeof(char16_t));
  copy[wide.size()] = u'\0';
  return copy;
}

void WarnOfInvalidUtf8(lua_State* L, const char* type_name, const char* member, const char* utf8,
                       size_t length) {
  size_t bad = FindInvalidUtf8(std::string_view(utf8, length));
  if (bad == std::string_view::npos) return;
  // Level 1 is the script function whose assignment reached the object's handler.
  lua_Debug where;
  int line = lua_getstack(L, 1, &where) && lua_getinfo(L, "l", &where) ? where.currentline : 0;
  // The offset found counts from 0: for 'a\255b' it is 1, reported as byte 2.
  DebugConsoleWrite("vantrel: warning: line " + std::to_string(line) + ": " + type_name + "." +
                    member + " is not valid UTF-8 at byte " + std::to_string(bad + 1) +
                    "; the malformed bytes are marked as U+FFFD");
}

}  // namespace vantrel
