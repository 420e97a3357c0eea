/*
 * Gives scripts a table of functions that open controller files as objects and delete them by
 * path. Both opens check the argument count, the path, the mode and the open-file registry, then
 * meet in OpenIntoObject, which pushes the object, opens the stream and attaches it. From then on
 * the script calls the object's members; the binary ones are here and reach their stream through
 * the object's FileStorage, where a missing stream means a closed file. Every failure is raised as
 * a script error, and a failed open also leaves a detail for the host.
 */
#include "engine/libraries/file_library.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/error_detail.h"
#include "engine/core/script_conventions.h"
#include "engine/libraries/array_types.h"
#include "engine/libraries/file_storage.h"
#include "engine/libraries/integer_arguments.h"
#include "engine/libraries/open_file_registry.h"
#include "engine/libraries/textfile_members.h"
#include "lua.hpp"
#include "platform/files.h"
#include "platform/utf.h"

// Every function checks all it needs before it changes anything, and keeps no C++ object with a
// destructor alive across a call that may raise (script errors unwind with longjmp).

namespace vantrel {
namespace {

constexpr const char* kMayHaveClosed =
    "Error occured, file that you are trying to access may have closed";
// Serves both as the text of the raised error and as the key under which NoteOpenFailure files its
// detail, so both places must use this same constant.
constexpr const char* kOpenError =
    "File open error occured. Check whether the file path is valid or file exists if 'FileMode' "
    "is 'ReadOnly' or 'OpenForEdit'";

// Indexed by the script's file mode, so the order follows the FileMode values: mode 2 gives "wb+",
// which creates or empties the file, while mode 1 gives "rb+", which needs an existing one.
const char* const kBinaryModes[] = {"rb", "rb+", "wb+", "ab+"};
const char* const kTextModes[] = {"r", "r+", "w+", "a+"};

// Guards the index into the stream mode tables; both opens must call it before OpenIntoObject.
bool IsFileMode(int32_t mode) { return mode >= kFileReadOnly && mode <= kFileAppend; }

// The open stream of the calling binary file member; a closed file raises.
FileStorage* OpenBinaryStorage(lua_State* L) {
  FileStorage* storage = MemberFileStorage(L, FileKind::kBinary);
  // Callers use the stream without a check of their own, relying on the raise not coming back
  // here.
  if (storage == nullptr || storage->stream == nullptr) RaiseScriptError(L, kMayHaveClosed);
  return storage;
}

int BinaryLength(lua_State* L) {
  FileStorage* storage = OpenBinaryStorage(L);
  // The script's position is put back, so asking for the length between two reads or writes does
  // not disturb them.
  int64_t size = StreamSize(storage, /*restore_position=*/true);
  if (size < 0) return RaiseScriptError(L, "File 'Length' operation failed");
  lua_pushnumber(L, static_cast<lua_Number>(size));
  return 1;
}

int BinaryRead(lua_State* L) {
  FileStorage* storage = OpenBinaryStorage(L);
  int64_t size = StreamSize(storage, /*restore_position=*/false);
  // Array lengths are 32-bit, so a larger file is refused before an array is made for it.
  if (size < 0 || size > INT32_MAX) return RaiseScriptError(L, "File 'Read' operation failed");
  // The bytes are read straight into the script's own array, so there is no C++ buffer to lose if
  // the read fails and raises.
  uint8_t* data = PushByteArray(L, static_cast<int32_t>(size));
  PrepareAccess(storage, FileAccess::kRead);
  if (size > 0 && std::fread(data, 1, static_cast<size_t>(size), storage->stream) !=
                      static_cast<size_t>(size)) {
    return RaiseScriptError(L, "File 'Read' operation failed");
  }
  return 1;
}

int BinaryWrite(lua_State* L) {
  FileStorage* storage = OpenBinaryStorage(L);
  // Checked before the argument, so a readonly file gives this error even when the argument is no
  // byte array.
  if (storage->mode == kFileReadOnly) {
    return RaiseScriptError(L, "Could not write to a file which is opend in readonly mode");
  }
  const ArrayStorage* bytes = ToByteArray(L, 1);
  if (bytes == nullptr) return RaiseScriptError(L, "#1 Argument is not a valid byte array");
  const size_t size = static_cast<size_t>(bytes->length) * bytes->element_size;
  PrepareAccess(storage, FileAccess::kWrite);
  // An empty array writes nothing and succeeds.
  if (size > 0 && std::fwrite(bytes->data, 1, size, storage->stream) != size) {
    return RaiseScriptError(L, "File 'write' operation failed");
  }
  return 0;
}

int BinaryPosition(lua_State* L) {
  FileStorage* storage = OpenBinaryStorage(L);
  lua_pushnumber(L, static_cast<lua_Number>(StreamPosition(storage)));
  return 1;
}

int BinarySeek(lua_State* L) {
  FileStorage* storage = OpenBinaryStorage(L);
  // Members are called with a dot, so the offset is argument 1 and no object comes before it.
  if (lua_gettop(L) != 2) {
    return RaiseScriptError(L, "Invalid number of arguments for the function 'FileSeek'.");
  }
  const lua_Number offset = luaL_checknumber(L, 1);
  const int32_t origin = CheckSaturatedInt32(L, 2);
  if (!IsSeekOrigin(origin)) return RaiseScriptError(L, "Argument 2 is not a valid 'FileSeek'");
  if (!SeekStream(storage, offset, origin)) {
    return RaiseScriptError(L, "File 'Seek' operation failed");
  }
  return 0;
}

// Looks up the storage without OpenBinaryStorage, which would raise on a closed file; here a
// second close has to pass quietly.
int BinaryClose(lua_State* L) {
  FileStorage* storage = MemberFileStorage(L, FileKind::kBinary);
  if (storage == nullptr || storage->stream == nullptr) return 0;
  if (!CloseStream(storage)) return RaiseScriptError(L, "File 'Close' operation failed");
  return 0;
}

const luaL_Reg kBinaryFileMembers[] = {
    {"length", BinaryLength},     {"read", BinaryRead}, {"write", BinaryWrite},
    {"position", BinaryPosition}, {"seek", BinarySeek}, {"close", BinaryClose},
    {nullptr, nullptr},
};

// Reads the path (argument 1) and refuses one in the protected folder.
const char* CheckedPath(lua_State* L, size_t* length) {
  // The pointer belongs to the Lua string and stays valid while argument 1 is on the stack, which
  // holds for the whole native call.
  const char* path = luaL_checklstring(L, 1, length);
  if (IsInProtectedFolder(std::string_view(path, *length))) {
    RaiseScriptError(L, kProtectedFolderRefusal);
  }
  return path;
}

void RefuseOpenFile(lua_State* L, const char* path, size_t length) {
  if (IsFileOpen(std::string_view(path, length))) {
    RaiseScriptError(L, "File you are trying to open has already been opened");
  }
}

// Which file could not be opened and why, for the host to show beside the error.
void NoteOpenFailure(std::string_view path, int error) {
  // The host is shown the resolved path where there is one, and otherwise the text as the script
  // wrote it.
  std::optional<ControllerPath> resolved = ResolveControllerPath(path);
  std::string name = resolved ? resolved->normalised : std::string(path);
  std::string reason = std::strerror(error);
  NoteErrorDetail(kOpenError, "the file '" + name + "' cannot be opened: " + reason);
}

// The last steps of both opens: the object, then the stream handed to it, so that the object's
// finaliser owns the stream from the moment it exists.
int OpenIntoObject(lua_State* L, FileKind kind, const char* path, size_t length, int32_t mode) {
  const luaL_Reg* members = kind == FileKind::kBinary ? kBinaryFileMembers : kTextFileMembers;
  FileStorage* storage = PushFileObject(L, kind, path, length, mode, members);
  // The mode indexes the table unchecked, so it must have passed IsFileMode.
  const char* stream_mode = kind == FileKind::kBinary ? kBinaryModes[mode] : kTextModes[mode];
  std::FILE* stream = OpenControllerFile(std::string_view(path, length), stream_mode);
  if (stream == nullptr) {
    // errno is taken directly after the failed open, before another library call can overwrite it.
    NoteOpenFailure(std::string_view(path, length), errno);
    return RaiseScriptError(L, kOpenError);
  }
  AttachStream(storage, stream);
  return 1;
}

int OpenBinaryFile(lua_State* L) {
  if (lua_gettop(L) != 2) {
    return RaiseScriptError(L, "Invalid number of arguments for the function 'OpenFile'.");
  }
  size_t length = 0;
  const char* path = CheckedPath(L, &length);
  // The registry is asked before the mode here, and after it in OpenTextFile: mode 9 on an open
  // path reports the open file here and the bad mode there.
  RefuseOpenFile(L, path, length);
  const int32_t mode = CheckSaturatedInt32(L, 2);
  if (!IsFileMode(mode)) return RaiseScriptError(L, "Argument 2 is not a valid 'FileMode'");
  return OpenIntoObject(L, FileKind::kBinary, path, length, mode);
}

int OpenTextFile(lua_State* L) {
  if (lua_gettop(L) != 2) {
    return RaiseScriptError(L, "Invalid number of arguments for the function 'OpenFile'.");
  }
  size_t length = 0;
  const char* path = CheckedPath(L, &length);
  // The mode is taken as it converts: anything that is not a number is readonly.
  const int32_t mode = TruncateToInt32(static_cast<double>(lua_tonumber(L, 2)));
  if (!IsFileMode(mode)) return RaiseScriptError(L, "Argument 2 is not a valid 'FileMode'");
  RefuseOpenFile(L, path, length);
  return OpenIntoObject(L, FileKind::kText, path, length, mode);
}

// A function of its own so that the UTF-16 string is destroyed before DeleteFile raises.
bool DeleteFileAt(std::string_view path) { return DeleteControllerFile(Utf8ToUtf16(path)); }

int DeleteFile(lua_State* L) {
  size_t length = 0;
  const char* path = CheckedPath(L, &length);
  if (!DeleteFileAt(std::string_view(path, length))) {
    return RaiseScriptError(L, "Delete failed due to an error occured");
  }
  return 0;
}

const luaL_Reg kFileFunctions[] = {
    {"openbinaryfile", OpenBinaryFile},
    {"opentextfile", OpenTextFile},
    {"delete", DeleteFile},
    {nullptr, nullptr},
};

}  // namespace

void RegisterFileLibrary(lua_State* L) {
  luaL_register(L, "file", kFileFunctions);
  // luaL_register leaves the table on the stack; popping it keeps the stack as the caller had it.
  lua_pop(L, 1);
}

}  // namespace vantrel
