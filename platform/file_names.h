// Host file names as the tools take them: extensions match without regard to ASCII case.
#ifndef VANTREL_PLATFORM_FILE_NAMES_H_
#define VANTREL_PLATFORM_FILE_NAMES_H_

#include <string>

namespace vantrel {

// Whether path ends in suffix (lower case), without regard to ASCII case.
bool HasExtension(const std::string& path, const char* suffix);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_FILE_NAMES_H_
