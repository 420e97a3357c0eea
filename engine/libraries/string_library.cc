#include "engine/libraries/string_library.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/interrupts.h"
#include "engine/core/script_conventions.h"
#include "engine/core/script_memory.h"
#include "engine/libraries/array_types.h"
#include "engine/libraries/formatted_error.h"
#include "engine/libraries/integer_arguments.h"
#include "formats/coding.h"
#include "lua.hpp"
#include "platform/utf.h"

// Errors unwind with longjmp: only string_views (no destructors) are alive where one may be
// raised.

namespace vantrel {
namespace {

constexpr const char* kIncorrectCount = "Incorrect number of arguments";

// ---- Characters

size_t SequenceLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b < 0x80 || (b & 0xC0) == 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  return 4;
}

// The offset just past the character that starts at offset (below the text's size).
size_t NextCharacter(std::string_view text, size_t offset) {
  return std::min(offset + SequenceLength(text[offset]), text.size());
}

// The offset reached by stepping over count characters from offset; the text's size when the
// last step ends there; nullopt when the text ends first.
std::optional<size_t> Advance(std::string_view text, size_t offset, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (offset >= text.size()) return std::nullopt;
    offset = NextCharacter(text, offset);
  }
  return offset;
}

// Characters that start within the first `bytes` bytes.
int64_t CharactersBefore(std::string_view text, size_t bytes) {
  int64_t count = 0;
  for (size_t offset = 0; offset < bytes && offset < text.size();
       offset = NextCharacter(text, offset)) {
    ++count;
  }
  return count;
}

int64_t CharacterCount(std::string_view text) { return CharactersBefore(text, text.size()); }

// ---- Arguments

// The string (or number) argument up to its first zero byte.
std::string_view CheckText(lua_State* L, int arg) {
  const char* text = luaL_checkstring(L, arg);
  return std::string_view(text, std::strlen(text));
}

// The last argument given, for the functions without a count rule.
int LastArgument(lua_State* L) { return std::max(lua_gettop(L), 1); }

void CheckArgumentCount(lua_State* L, int expected, const char* message) {
  if (lua_gettop(L) != expected) RaiseScriptError(L, message);
}

// An int-sized copy of a byte length for the messages.
int MessageLength(size_t length) { return static_cast<int>(std::min<size_t>(length, INT32_MAX)); }

// An encoding argument: true for unicode, false for utf8; nullopt for anything else.
std::optional<bool> EncodingArgument(lua_State* L, int arg) {
  if (!lua_isnumber(L, arg)) return std::nullopt;
  double encoding = lua_tonumber(L, arg);
  if (encoding == 0.0) return false;
  if (encoding == 1.0) return true;
  return std::nullopt;
}

// An empty view may have no data pointer, which the language's string copy must not be given.
void PushView(lua_State* L, std::string_view text) {
  lua_pushlstring(L, text.empty() ? "" : text.data(), text.size());
}

// ---- Functions

template <char kFrom, char kTo>
int ChangeCase(lua_State* L) {
  CheckArgumentCount(L, 1, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (char c : text) {
    luaL_addchar(&buffer, c >= kFrom && c <= static_cast<char>(kFrom + 25)
                              ? static_cast<char>(c - kFrom + kTo)
                              : c);
  }
  luaL_pushresult(&buffer);
  return 1;
}

int CharacterAt(lua_State* L) {
  CheckArgumentCount(L, 2, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  int32_t position = CheckSaturatedInt32(L, 2);
  constexpr const char* kBeyond = "Position need to be less than the length of string";
  if (position < 1) RaiseScriptError(L, "Position need to be greater than or equal to one");
  if (static_cast<size_t>(position - 1) >= text.size()) RaiseScriptError(L, kBeyond);
  // The byte test passes positions beyond the last character of a multibyte text too.
  std::optional<size_t> offset = Advance(text, 0, position - 1);
  if (!offset || *offset >= text.size()) RaiseScriptError(L, kBeyond);
  PushView(L, text.substr(*offset, NextCharacter(text, *offset) - *offset));
  return 1;
}

int Substring(lua_State* L) {
  CheckArgumentCount(L, 3, "Invalid number of arguments");
  std::string_view text = CheckText(L, 1);
  const int32_t start = CheckSaturatedInt32(L, 2);
  const int32_t length = CheckSaturatedInt32(L, 3);
  const int bytes = MessageLength(text.size());
  const int64_t end = static_cast<int64_t>(start) + length;
  if (start < 1) {
    RaiseFormattedError(L, "'startIndex' should be greater than or equal to 1 but was %d", start);
  }
  if (length < 0) {
    RaiseFormattedError(L, "'length' should be greater than or equal to 0 but was %d", length);
  }
  if (static_cast<size_t>(start) > text.size() + 1) {
    RaiseFormattedError(L,
                        "'startIndex' was %d but it should be less than or equal to length of "
                        "string (%d) + 1",
                        start, bytes);
  }
  if (static_cast<size_t>(end) > text.size() + 1) {
    RaiseFormattedError(L,
                        "The sum of 'startIndex' and 'length' (%d, %d) should be less than to the "
                        "length of string (%d) + 1",
                        start, length, bytes);
  }
  // The checks above count bytes; a multibyte text has fewer characters.
  const int characters = MessageLength(static_cast<size_t>(CharacterCount(text)));
  std::optional<size_t> first = Advance(text, 0, start - 1);
  if (!first) {
    RaiseFormattedError(L,
                        "'startIndex' was %d but it should be less than or equal to the number of "
                        "characters (%d) + 1",
                        start, characters);
  }
  std::optional<size_t> last = Advance(text, *first, length);
  if (!last) {
    RaiseFormattedError(L,
                        "The sum of 'startIndex' and 'length' (%d, %d) should be less than or "
                        "equal to the number of characters (%d) + 1",
                        start, length, characters);
  }
  PushView(L, text.substr(*first, *last - *first));
  return 1;
}

std::string_view WithoutLeadingSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

int TrimLeft(lua_State* L) {
  PushView(L, WithoutLeadingSpaces(CheckText(L, LastArgument(L))));
  return 1;
}

int TrimRight(lua_State* L) {
  PushView(L, WithoutTrailingSpaces(CheckText(L, LastArgument(L))));
  return 1;
}

int Trim(lua_State* L) {
  PushView(L, WithoutTrailingSpaces(WithoutLeadingSpaces(CheckText(L, LastArgument(L)))));
  return 1;
}

int StartsWith(lua_State* L) {
  CheckArgumentCount(L, 2, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  std::string_view prefix = CheckText(L, 2);
  lua_pushboolean(L, text.substr(0, prefix.size()) == prefix);
  return 1;
}

int EndsWith(lua_State* L) {
  CheckArgumentCount(L, 2, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  std::string_view suffix = CheckText(L, 2);
  if (suffix.empty()) RaiseScriptError(L, "'strToCheck' cannot be empty");
  lua_pushboolean(
      L, text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix);
  return 1;
}

// The character position of a match at byte offset, or -1 for none. A match that starts inside a
// multibyte sequence (a find that begins with a continuation byte) is placed at the character that
// holds it; an empty find at the end gives the count plus 1.
void PushPosition(lua_State* L, std::string_view text, size_t offset) {
  int64_t position = -1;
  if (offset < text.size()) {
    position = CharactersBefore(text, offset + 1);
  } else if (offset == text.size()) {
    position = CharacterCount(text) + 1;
  }
  lua_pushnumber(L, static_cast<lua_Number>(position));
}

int IndexOf(lua_State* L) {
  CheckArgumentCount(L, 2, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  PushPosition(L, text, text.find(CheckText(L, 2)));
  return 1;
}

// Occurrences may overlap: the last one is the last byte offset where find starts.
int LastIndexOf(lua_State* L) {
  CheckArgumentCount(L, 2, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  PushPosition(L, text, text.rfind(CheckText(L, 2)));
  return 1;
}

int Replace(lua_State* L) {
  CheckArgumentCount(L, 3, kIncorrectCount);
  std::string_view text = CheckText(L, 1);
  std::string_view find = CheckText(L, 2);
  std::string_view replacement = CheckText(L, 3);
  if (find.empty()) RaiseScriptError(L, "'find' cannot be empty");
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  size_t from = 0;
  for (size_t match; (match = text.find(find, from)) != std::string_view::npos;
       from = match + find.size()) {
    luaL_addlstring(&buffer, text.data() + from, match - from);
    luaL_addlstring(&buffer, replacement.data(), replacement.size());
  }
  luaL_addlstring(&buffer, text.data() + from, text.size() - from);
  luaL_pushresult(&buffer);
  return 1;
}

// One byte, or one sequence of 2 to 4 bytes as long as its first byte says.
bool IsSingleCharacter(std::string_view text) {
  if (text.size() == 1) return true;
  return text.size() >= 2 && text.size() <= 4 && SequenceLength(text[0]) == text.size();
}

int Split(lua_State* L) {
  std::string_view text = CheckText(L, 1);
  std::string_view delimiter = CheckText(L, 2);
  if (!IsSingleCharacter(delimiter)) {
    RaiseScriptError(L, "Bad argument to 'delimiter', delimiter needs to be a single character");
  }
  int64_t pieces = 1;
  for (size_t at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, at + delimiter.size())) {
    ++pieces;
  }
  if (pieces > INT32_MAX) RaiseScriptError(L, "Not enough memory to create this array");
  StringArrayStorage* storage = PushStringArray(L, static_cast<int32_t>(pieces));
  size_t from = 0;
  for (int32_t i = 0; i < storage->count; ++i) {
    // Millions of pieces take a while; a stop ends the split (the array is the script's).
    ActOnControlRequests(L);
    size_t at = std::min(text.find(delimiter, from), text.size());
    if (!SetStringArrayElement(storage, i, text.data() + from, at - from)) {
      RaiseScriptError(L, "Not enough memory to create this array");
    }
    from = at + delimiter.size();
  }
  return 1;
}

int Length(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(CharacterCount(CheckText(L, LastArgument(L)))));
  return 1;
}

int Concat(lua_State* L) {
  CheckArgumentCount(L, 2, kIncorrectCount);
  std::string_view first = CheckText(L, 1);
  std::string_view second = CheckText(L, 2);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  luaL_addlstring(&buffer, first.data(), first.size());
  luaL_addlstring(&buffer, second.data(), second.size());
  luaL_pushresult(&buffer);
  return 1;
}

int ToHexString(lua_State* L) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%X", static_cast<uint32_t>(CheckInt32Bits(L, 1)));
  lua_pushstring(L, digits);
  return 1;
}

// The UTF-16 units of text, low byte first, in an AllocateScriptBuffer block (null for no units); false
// when memory is short. Keeps the converted text's destructor out of reach of a script error.
bool EncodeUnicode(std::string_view text, uint8_t** bytes, size_t* size) {
  *bytes = nullptr;
  *size = 0;
  try {
    std::u16string units = Utf8ToUtf16(text);
    if (units.empty()) return true;
    if (units.size() > INT32_MAX / 2) return false;
    *bytes = static_cast<uint8_t*>(AllocateScriptBuffer(units.size() * 2));
    if (*bytes == nullptr) return false;
    for (size_t i = 0; i < units.size(); ++i) EncodeFixed16(*bytes + 2 * i, units[i]);
    *size = units.size() * 2;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int GetBytes(lua_State* L) {
  const int arguments = lua_gettop(L);
  if (arguments != 1 && arguments != 2) {
    RaiseScriptError(L, "Invalid number of arguments for the function'GetBytes'");
  }
  std::string_view text = CheckText(L, 1);
  bool unicode = false;
  if (arguments == 2) {
    std::optional<bool> encoding = EncodingArgument(L, 2);
    if (!encoding) RaiseScriptError(L, "Incorrect encoding type, for the function'GetBytes'");
    unicode = *encoding;
  }
  if (!unicode) {
    if (text.size() > INT32_MAX) RaiseScriptError(L, "Not enough memory to create this array");
    uint8_t* bytes = PushByteArray(L, static_cast<int32_t>(text.size()));
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    return 1;
  }
  uint8_t* bytes;
  size_t size;
  if (!EncodeUnicode(text, &bytes, &size)) {
    RaiseScriptError(L, "Not enough memory to create this array");
  }
  PushByteArrayTakingBuffer(L, bytes, static_cast<int32_t>(size));
  return 1;
}

const luaL_Reg kStringFunctions[] = {
    {"toupper", ChangeCase<'a', 'A'>},
    {"tolower", ChangeCase<'A', 'a'>},
    {"characterat", CharacterAt},
    {"substring", Substring},
    {"trimleft", TrimLeft},
    {"trimright", TrimRight},
    {"trim", Trim},
    {"startswith", StartsWith},
    {"endswith", EndsWith},
    {"indexof", IndexOf},
    {"lastindexof", LastIndexOf},
    {"replace", Replace},
    {"split", Split},
    {"length", Length},
    {"concat", Concat},
    {"tohexstring", ToHexString},
    {"getBytes", GetBytes},
    {nullptr, nullptr},
};

}  // namespace

void RegisterStringLibrary(lua_State* L) {
  luaL_register(L, "string", kStringFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
