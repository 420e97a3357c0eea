// Host files as the tools take them: extensions match without regard to ASCII case, and inputs
// are regular files (or standard input).
#ifndef VANTREL_PLATFORM_FILE_NAMES_H_
#define VANTREL_PLATFORM_FILE_NAMES_H_

#include <sys/stat.h>

#include <string>

namespace vantrel {

// Why a file of this kind is not read as an input, or null when it is: the tools read regular
// files, and pipes, sockets or terminals on standard input. A device or a folder would read for
// ever or not at all.
const char* RefusedInputKind(const struct stat& s, bool standard_input);

// Whether path ends in suffix (lower case), without regard to ASCII case.
bool HasExtension(const std::string& path, const char* suffix);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_FILE_NAMES_H_
