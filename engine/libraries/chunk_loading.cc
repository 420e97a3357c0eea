#include "engine/libraries/chunk_loading.h"

#include <cstdio>
#include <string_view>

#include "engine/libraries/file_library.h"
#include "lua.hpp"
#include "platform/files.h"

namespace vantrel {
namespace {

// Hands on the pieces of another reader. The language picks its binary loader by the first
// byte of the first piece (an empty first piece ends the chunk), so that byte is the one to
// look at. Raising here is caught by lua_load, which then reports the message.
struct TextOnlyReader {
  lua_Reader inner;
  void* inner_data;
  bool first;
};

const char* ReadTextOnly(lua_State* L, void* data, size_t* size) {
  auto* reader = static_cast<TextOnlyReader*>(data);
  const char* piece = reader->inner(L, reader->inner_data, size);
  if (reader->first) {
    reader->first = false;
    if (piece != nullptr && *size > 0 && piece[0] == LUA_SIGNATURE[0]) {
      luaL_error(L, "%s", kBinaryChunkRefusal);
    }
  }
  return piece;
}

int LoadText(lua_State* L, lua_Reader inner, void* inner_data, const char* chunk_name) {
  TextOnlyReader reader{inner, inner_data, true};
  return lua_load(L, ReadTextOnly, &reader, chunk_name);
}

// One block of text, given whole.
struct TextBlock {
  const char* text;
  size_t size;
};

const char* ReadBlock(lua_State*, void* data, size_t* size) {
  auto* block = static_cast<TextBlock*>(data);
  *size = block->size;
  block->size = 0;
  return *size > 0 ? block->text : nullptr;
}

// load's reader: each call of the function (argument 1) gives the next piece, nil or nothing
// ends the chunk. The piece stays in the reserved slot 3 while the language reads it.
const char* ReadFromFunction(lua_State* L, void*, size_t* size) {
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  lua_replace(L, 3);
  return lua_tolstring(L, 3, size);
}

// A script file. A first line that starts with '#' is skipped, as the language's own file
// loader skips it, and a line feed is given in its place so that line numbers stay right.
struct ScriptFile {
  std::FILE* stream;
  bool line_feed_first;
  char buffer[LUAL_BUFFERSIZE];
};

const char* ReadScriptFile(lua_State*, void* data, size_t* size) {
  auto* file = static_cast<ScriptFile*>(data);
  if (file->line_feed_first) {
    file->line_feed_first = false;
    *size = 1;
    return "\n";
  }
  *size = std::fread(file->buffer, 1, sizeof file->buffer, file->stream);
  return *size > 0 ? file->buffer : nullptr;
}

void SkipCommentLine(ScriptFile* file) {
  int c = std::getc(file->stream);
  if (c == '#') {
    file->line_feed_first = true;
    while ((c = std::getc(file->stream)) != EOF && c != '\n') {
    }
  } else if (c != EOF) {
    std::ungetc(c, file->stream);
  }
}

// Loads the file at the controller path (argument 1), as luaL_loadfile does for host paths.
int LoadControllerFile(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  const std::string_view controller_path(path, length);
  if (IsInProtectedFolder(controller_path)) {
    lua_pushstring(L, kProtectedFolderRefusal);
    return LUA_ERRFILE;
  }
  lua_pushfstring(L, "@%s", path);  // before the file is open: pushing may raise
  ScriptFile file{OpenControllerFile(controller_path, "rb"), false, {}};
  if (file.stream == nullptr) {
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot open %s", path);
    return LUA_ERRFILE;
  }
  SkipCommentLine(&file);
  int status = LoadText(L, ReadScriptFile, &file, lua_tostring(L, -1));
  lua_remove(L, -2);
  const bool read_failed = std::ferror(file.stream) != 0;
  std::fclose(file.stream);
  if (read_failed) {
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot read %s", path);
    return LUA_ERRFILE;
  }
  return status;
}

// The result of a load as the language's load functions give it: the chunk, or nil and the
// message.
int LoadResult(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int LoadStringFunction(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* chunk_name = luaL_optstring(L, 2, text);
  return LoadResult(L, LoadTextChunk(L, text, size, chunk_name));
}

int LoadFunction(lua_State* L) {
  const char* chunk_name = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 3);  // the function, the name and the slot for the piece being read
  return LoadResult(L, LoadText(L, ReadFromFunction, nullptr, chunk_name));
}

int LoadFileFunction(lua_State* L) { return LoadResult(L, LoadControllerFile(L)); }

int DoFileFunction(lua_State* L) {
  if (LoadControllerFile(L) != 0) return lua_error(L);
  const int base = lua_gettop(L) - 1;
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

}  // namespace

int LoadTextChunk(lua_State* L, const char* text, size_t size, const char* chunk_name) {
  TextBlock block{text, size};
  return LoadText(L, ReadBlock, &block, chunk_name);
}

void RegisterChunkLoadingFunctions(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"loadstring", LoadStringFunction},
      {"load", LoadFunction},
      {"loadfile", LoadFileFunction},
      {"dofile", DoFileFunction},
  };
  for (const luaL_Reg& function : kFunctions) {
    lua_pushcfunction(L, function.func);
    lua_setglobal(L, function.name);
  }
}

}  // namespace vantrel
