// The `directory` library on controller paths (platform/files.h): create(path) returns whether
// the folder was made; getfiles(path [, pattern]) and getdirectories(path) list the names of a
// folder's files or sub-folders as a StringArray, in the file system's order (a folder that is
// missing lists as empty); delete(path [, recursive]) removes a folder, with recursive emptying
// it first.
//
// Nothing in the protected folder `\Disk\Zel\` can be created or removed; a recursive delete
// leaves every entry in it in place (and then fails to remove the folder that still holds it).
// Listings are not restricted.
#ifndef VANTREL_ENGINE_LIBRARIES_DIRECTORY_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_DIRECTORY_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds create, getfiles, getdirectories and delete to the global table `directory` (created if
// absent).
void RegisterDirectoryLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_DIRECTORY_LIBRARY_H_
