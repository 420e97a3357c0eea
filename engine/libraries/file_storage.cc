/*
 * Ties a C stream to a Lua file object and keeps the open-file registry in step with it.
 * PushFileObject builds the table and its record, AttachStream then supplies the stream, and
 * member closures get back to the record through MemberFileStorage. Reads and writes go through
 * PrepareAccess first, while the seeking functions reset the last access because they reposition
 * the stream themselves. The stream pointer and the registered flag are separate, so a failed
 * close can leave a record with no stream but its path still registered.
 */
#include "engine/libraries/file_storage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/float_conversion.h"
#include "engine/core/script_conventions.h"
#include "engine/libraries/open_file_registry.h"
#include "lua.hpp"

namespace vantrel {
namespace {

constexpr const char* kBinaryMetatable = "_filelibmetatable";
constexpr const char* kTextMetatable = "_textfilelibmetatable";

const char* MetatableOf(FileKind kind) {
  return kind == FileKind::kBinary ? kBinaryMetatable : kTextMetatable;
}

std::string_view PathOf(const FileStorage* storage) {
  return std::string_view(storage->path, storage->path_length);
}

// The finaliser. Raising here would unwind whatever allocation happened to run the collector, so
// a stream that does not close leaves its path on the registry without an error.
int FinaliseFile(lua_State* L) {
  auto* storage = static_cast<FileStorage*>(lua_touserdata(L, 1));
  if (storage->stream != nullptr) {
    CloseStream(storage);
  } else if (storage->registered) {
    // Reached when an earlier close failed: the stream is gone but the path is still registered.
    // The path text is needed here, so it is freed only afterwards.
    UnregisterOpenFile(PathOf(storage));
    storage->registered = false;
  }
  std::free(storage->path);
  storage->path = nullptr;
  storage->path_length = 0;
  return 0;
}

void PushStorageMetatable(lua_State* L, FileKind kind) {
  // The metatable is pushed either way, but only the first call for a name in a Lua state creates
  // it and needs to set the finaliser.
  if (luaL_newmetatable(L, MetatableOf(kind))) {
    lua_pushcfunction(L, FinaliseFile);
    lua_setfield(L, -2, "__gc");
  }
}

}  // namespace

FileStorage* PushFileObject(lua_State* L, FileKind kind, const char* path, size_t path_length,
                            int32_t mode, const luaL_Reg* members) {
  lua_newtable(L);
  const int object = lua_gettop(L);
  auto* storage = static_cast<FileStorage*>(lua_newuserdata(L, sizeof(FileStorage)));
  *storage = FileStorage{nullptr, 0, mode, nullptr, false, FileAccess::kNone};
  PushStorageMetatable(L, kind);
  lua_setmetatable(L, -2);
  lua_setfield(L, object, "_userdata");
  // The record is already initialised and has its finaliser, so if this allocation fails and
  // raises, collection finds a null path and no stream. The extra byte holds the terminator, which
  // path_length leaves out.
  storage->path = static_cast<char*>(std::malloc(path_length + 1));
  if (storage->path == nullptr) RaiseScriptError(L, "Not enough memory to open this file");
  std::memcpy(storage->path, path, path_length);
  storage->path[path_length] = '\0';
  storage->path_length = path_length;
  for (const luaL_Reg* member = members; member->name != nullptr; ++member) {
    lua_pushvalue(L, object);
    lua_pushcclosure(L, member->func, 1);
    lua_setfield(L, object, member->name);
  }
  return storage;
}

FileStorage* MemberFileStorage(lua_State* L, FileKind kind) {
  return static_cast<FileStorage*>(ToTableObject(L, lua_upvalueindex(1), MetatableOf(kind)));
}

void AttachStream(FileStorage* storage, std::FILE* stream) {
  storage->stream = stream;
  storage->last_access = FileAccess::kNone;
  RegisterOpenFile(PathOf(storage));
  storage->registered = true;
}

void PrepareAccess(FileStorage* storage, FileAccess access) {
  // A seek of zero bytes keeps the position yet satisfies the C rule; the first access after a
  // reposition needs none.
  if (storage->last_access != FileAccess::kNone && storage->last_access != access) {
    std::fseek(storage->stream, 0, SEEK_CUR);
  }
  storage->last_access = access;
}

// With a 100-byte file at position 40, this returns 100 and leaves the stream at 40, or at 0
// without restoring.
int64_t StreamSize(FileStorage* storage, bool restore_position) {
  std::FILE* stream = storage->stream;
  const off_t position = ftello(stream);
  if (position < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(stream);
  storage->last_access = FileAccess::kNone;
  if (fseeko(stream, restore_position ? position : 0, SEEK_SET) != 0 || size < 0) return -1;
  return size;
}

int64_t StreamPosition(FileStorage* storage) { return ftello(storage->stream); }

bool SeekStream(FileStorage* storage, double offset, int32_t origin) {
  // Indexed by origin without a check, so callers must pass a value that IsSeekOrigin accepts.
  static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Within +-2^62 every double converts exactly to an offset; no file reaches that far.
  if (!(std::fabs(offset) < 4611686018427387904.0)) return false;
  // NaN has already failed the negated comparison above. An offset of -2.7 from the current
  // position moves back 2 bytes.
  if (fseeko(storage->stream, TruncateTo<off_t>(offset), kOrigins[origin]) != 0) return false;
  storage->last_access = FileAccess::kNone;
  return true;
}

bool CloseStream(FileStorage* storage) {
  // fclose releases the stream even when it fails (its last writes could not be flushed).
  const bool closed = std::fclose(storage->stream) == 0;
  storage->stream = nullptr;
  if (closed && storage->registered) {
    UnregisterOpenFile(PathOf(storage));
    storage->registered = false;
  }
  return closed;
}

}  // namespace vantrel
