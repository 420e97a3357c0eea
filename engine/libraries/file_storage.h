// The storage record and object of an open file, shared by the binary and the text file members.
//
// A file object is a plain table (no metatable) whose raw field `_userdata` is the storage record,
// a full userdata with the finaliser metatable "_filelibmetatable" (binary) or
// "_textfilelibmetatable" (text); its other raw fields are the members, closures with the object
// as their one upvalue, called with a dot (f.read()). The finaliser closes a stream that is still
// open and takes the path off the open-file registry.
#ifndef VANTREL_ENGINE_LIBRARIES_FILE_STORAGE_H_
#define VANTREL_ENGINE_LIBRARIES_FILE_STORAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct lua_State;
struct luaL_Reg;

namespace vantrel {

// The `filemode` values.
enum FileMode : int32_t {
  kFileReadOnly = 0,
  kFileOpenForEdit = 1,
  kFileReadWrite = 2,
  kFileAppend = 3,
};

enum class FileKind { kBinary, kText };

// What the stream did last: a C stream must be positioned between a read and a write.
enum class FileAccess : uint8_t { kNone, kRead, kWrite };

struct FileStorage {
  char* path;  // the path text as the script gave it, owned (std::malloc)
  size_t path_length;
  int32_t mode;       // a FileMode
  std::FILE* stream;  // null once closed
  bool registered;    // the path is in the open-file registry on this record's behalf
  FileAccess last_access;
};

// Pushes a new file object of kind whose storage holds a copy of path and mode and no stream yet;
// members (ending with a null entry) become its member closures. Returns the storage. Raises
// "Not enough memory to open this file" when the copy cannot be had.
FileStorage* PushFileObject(lua_State* L, FileKind kind, const char* path, size_t path_length,
                            int32_t mode, const luaL_Reg* members);

// The storage of the object that is the calling member closure's upvalue, or null when its
// `_userdata` is no longer a storage of kind (the script replaced it).
FileStorage* MemberFileStorage(lua_State* L, FileKind kind);

// Hands stream to storage and puts its path on the open-file registry.
void AttachStream(FileStorage* storage, std::FILE* stream);

// Positions the stream when it changes between reading and writing, as C streams require.
void PrepareAccess(FileStorage* storage, FileAccess access);

// The `fileseek` origins: begin 0, current 1, end 2, passed to the stream unchanged.
inline constexpr int32_t kSeekFromBegin = 0;
inline constexpr int32_t kSeekFromEnd = 2;
inline bool IsSeekOrigin(int32_t origin) {
  return origin >= kSeekFromBegin && origin <= kSeekFromEnd;
}

// The size of the open file in bytes, or -1 when the stream cannot seek. The position is
// restored afterwards, or left at the start when restore_position is false.
int64_t StreamSize(FileStorage* storage, bool restore_position);

// The stream's position in bytes, or -1 when it cannot tell.
int64_t StreamPosition(FileStorage* storage);

// Moves the stream by offset (truncated toward zero) from origin (a fileseek value). False when
// the seek fails: before the start of the file, or an offset no file can reach.
bool SeekStream(FileStorage* storage, double offset, int32_t origin);

// Closes the stream of storage (which must be open). The stream is gone in either case; on
// success the path leaves the registry, on failure it stays there until the record is finalised.
bool CloseStream(FileStorage* storage);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_FILE_STORAGE_H_
