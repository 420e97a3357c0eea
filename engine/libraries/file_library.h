// The `file` library: openbinaryfile(path, mode), opentextfile(path, mode) and delete(path), on
// controller paths (platform/files.h). Nothing in the protected folder `\Disk\Zel\` can be opened
// or deleted, and a file that is open (by path, without regard to case) cannot be opened again
// until it is closed or its object is collected.
//
// Binary files read and write ByteArray objects: length(), read() (the whole file from its
// start), write(bytes), position(), seek(offset, origin), close(); closing a closed binary file
// does nothing. Text files are textfile_members.h.
#ifndef VANTREL_ENGINE_LIBRARIES_FILE_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_FILE_LIBRARY_H_

struct lua_State;

namespace vantrel {

// The refusal of every path in the protected folder, shared with the `directory` library.
inline constexpr const char* kProtectedFolderRefusal =
    "Acces to the folder '\\Disk\\Zel\\' is denied by the system.";

// Adds openbinaryfile, opentextfile and delete to the global table `file` (created if absent).
void RegisterFileLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_FILE_LIBRARY_H_
