// The process-wide list of the paths of every open file, binary and text, so that no file is open
// twice. Paths are compared as the script wrote them, without regard to ASCII case and without
// any other normalisation: `\Disk\a.txt` and `\DISK\A.TXT` are one file to the list, `\Disk\a.txt`
// and `/Disk/a.txt` two.
//
// Threads: job thread only (jobs never overlap; nested jobs run on the same thread).
#ifndef VANTREL_ENGINE_LIBRARIES_OPEN_FILE_REGISTRY_H_
#define VANTREL_ENGINE_LIBRARIES_OPEN_FILE_REGISTRY_H_

#include <string_view>

namespace vantrel {

// Whether path is in the list.
bool IsFileOpen(std::string_view path);

// Adds a copy of path.
void RegisterOpenFile(std::string_view path);

// Removes one entry equal to path; nothing when there is none.
void UnregisterOpenFile(std::string_view path);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_OPEN_FILE_REGISTRY_H_
