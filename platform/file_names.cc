/*
 * Decides from a stat result whether a file can serve as input, and tests a path's ending against
 * a lower-case suffix.
 */
#include "platform/file_names.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace vantrel {

const char* RefusedInputKind(const struct stat& s, bool standard_input) {
  if (S_ISDIR(s.st_mode)) return std::strerror(EISDIR);
  if (S_ISREG(s.st_mode)) return nullptr;
  if (standard_input && (S_ISFIFO(s.st_mode) || S_ISSOCK(s.st_mode) || S_ISCHR(s.st_mode))) {
    return nullptr;
  }
  return "not a regular file";
}

bool HasExtension(const std::string& path, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace vantrel
