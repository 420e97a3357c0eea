/*
 * Lets job scripts read, write and position an open text file through a C stdio stream. Each
 * member gets the file's FileStorage from OpenTextStorage, which raises a script error when no
 * stream is open, and then works on that shared stream, so the position one member leaves is where
 * the next begins. Transfers call PrepareAccess first to say whether they read or write. Failures
 * end in RaiseScriptError; results go back on the Lua stack.
 */
#include "engine/libraries/textfile_members.h"

#include <cstdint>
#include <cstring>

#include "engine/core/script_conventions.h"
#include "engine/libraries/file_storage.h"
#include "engine/libraries/integer_arguments.h"
#include "lua.hpp"

// Every member checks all it needs before it changes anything, and keeps no C++ object with a
// destructor alive across a call that may raise (script errors unwind with longjmp).

namespace vantrel {
namespace {

// Differs from kYouMayHaveClosed by one word: length, write, writeline and close raise this text,
// position and seek the other, so merging them would change what scripts see.
constexpr const char* kThatMayHaveClosed =
    "Error occured, file that you are trying to access may have closed";
constexpr const char* kYouMayHaveClosed =
    "Error occured, file you are trying to access may have closed";
constexpr const char* kNullRead = "NULL reference occured in file read";
constexpr const char* kWritelineFailed = "TextFile 'writeline' operation failed";

// The storage of the calling member when its stream is open, else raises closed_text.
FileStorage* OpenTextStorage(lua_State* L, const char* closed_text) {
  // Callers use the result unchecked, relying on RaiseScriptError not to return.
  FileStorage* storage = MemberFileStorage(L, FileKind::kText);
  if (storage == nullptr || storage->stream == nullptr) RaiseScriptError(L, closed_text);
  return storage;
}

void RefuseReadOnly(lua_State* L, const FileStorage* storage) {
  if (storage->mode == kFileReadOnly) {
    RaiseScriptError(L,
                     "TextFile 'write' operation failed. Could not write a file which is opened in "
                     "the filemode.readonly");
  }
}

bool WriteBytes(FileStorage* storage, const char* text, size_t length) {
  // C requires a reposition or flush between reading and writing on one stream, so the direction
  // is announced before the bytes go out.
  PrepareAccess(storage, FileAccess::kWrite);
  return length == 0 || std::fwrite(text, 1, length, storage->stream) == length;
}

int TextLength(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kThatMayHaveClosed);
  // The position is not asked to be restored, so a following readline cannot count on carrying on
  // where it was.
  int64_t size = StreamSize(storage, /*restore_position=*/false);
  if (size < 0) return RaiseScriptError(L, "TextFile 'length' operation failed");
  lua_pushnumber(L, static_cast<lua_Number>(size));
  return 1;
}

int TextRead(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kNullRead);
  // Starts from the beginning wherever earlier calls left the position, unlike readline.
  if (!SeekStream(storage, 0, kSeekFromBegin))
    return RaiseScriptError(L, "TextFile 'read' operation failed");
  PrepareAccess(storage, FileAccess::kRead);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  size_t read = 0;
  do {
    char* space = luaL_prepbuffer(&buffer);
    read = std::fread(space, 1, LUAL_BUFFERSIZE, storage->stream);
    // A full chunk may have more behind it, so a file of exactly LUAL_BUFFERSIZE bytes takes a
    // second turn that reads 0 and ends the loop.
    luaL_addsize(&buffer, read);
  } while (read == LUAL_BUFFERSIZE);
  luaL_pushresult(&buffer);
  // The text ends at its first zero byte.
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  const size_t text_length = std::strlen(text);
  // For the bytes "ab", zero, "cd", length is 5 and text_length 2, so "ab" is pushed on top and
  // returned. The longer string stays below it, which keeps text valid during the copy.
  if (text_length < length) lua_pushlstring(L, text, text_length);
  return 1;
}

int TextReadLine(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kNullRead);
  PrepareAccess(storage, FileAccess::kRead);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  // Tells an empty line, which returns "", from the end of the file, which returns nil.
  bool any = false;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::getc(storage->stream)) != EOF) {
    any = true;
    if (c == '\n') break;
    luaL_addchar(&buffer, static_cast<char>(c));
  }
  luaL_pushresult(&buffer);
  // Goes above the empty string just pushed; returning 1 hands over the top value alone.
  if (!any) lua_pushnil(L);
  return 1;
}

int TextWrite(lua_State* L) {
  size_t length = 0;
  // Checked before the file, so a bad argument is reported even when the file is closed; writeline
  // checks in the other order.
  const char* text = luaL_checklstring(L, 1, &length);
  FileStorage* storage = OpenTextStorage(L, kThatMayHaveClosed);
  RefuseReadOnly(L, storage);
  if (!WriteBytes(storage, text, length)) {
    return RaiseScriptError(L, "TextFile 'write' operation failed");
  }
  return 0;
}

int TextWriteLine(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kThatMayHaveClosed);
  RefuseReadOnly(L, storage);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  // An append stream writes at the end whatever its position says, so the end decides whether a
  // line came before: a file reopened for appending gets its next line on a line of its own.
  if (storage->mode == kFileAppend && !SeekStream(storage, 0, kSeekFromEnd)) {
    return RaiseScriptError(L, kWritelineFailed);
  }
  const int64_t position = StreamPosition(storage);
  if (position < 0) return RaiseScriptError(L, kWritelineFailed);
  // In a new file writeline("a") finds position 0 and writes only "a"; writeline("b") then finds 1
  // and puts a line feed before its text.
  if ((position != 0 && !WriteBytes(storage, "\n", 1)) || !WriteBytes(storage, text, length)) {
    return RaiseScriptError(L, kWritelineFailed);
  }
  return 0;
}

int TextPosition(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kYouMayHaveClosed);
  const int64_t position = StreamPosition(storage);
  if (position < 0) return RaiseScriptError(L, "TextFile 'Position' operation failed");
  lua_pushnumber(L, static_cast<lua_Number>(position));
  return 1;
}

int TextSeek(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kYouMayHaveClosed);
  if (lua_gettop(L) != 2) {
    return RaiseScriptError(L, "Invalid number of arguments for the function 'TextFileSeek'");
  }
  const lua_Number offset = luaL_checknumber(L, 1);
  const int32_t origin = CheckSaturatedInt32(L, 2);
  if (!IsSeekOrigin(origin)) return RaiseScriptError(L, "Argument 2 is not a valid 'FileSeek'");
  if (!SeekStream(storage, offset, origin)) {
    return RaiseScriptError(L, "TextFile 'Seek' operation failed");
  }
  return 0;
}

int TextClose(lua_State* L) {
  FileStorage* storage = OpenTextStorage(L, kThatMayHaveClosed);
  // A second close does not get this far: OpenTextStorage has already raised its error.
  if (!CloseStream(storage)) return RaiseScriptError(L, "TextFile 'Close' operation failed");
  return 0;
}

}  // namespace

// The header's extern declaration gives this const array external linkage; without that include it
// would be local to this source.
const luaL_Reg kTextFileMembers[] = {
    {"length", TextLength}, {"read", TextRead},           {"readline", TextReadLine},
    {"write", TextWrite},   {"writeline", TextWriteLine}, {"position", TextPosition},
    {"seek", TextSeek},     {"close", TextClose},         {nullptr, nullptr},
};

}  // namespace vantrel
