#include "platform/file_names.h"

#include <cctype>
#include <cstring>

namespace vantrel {

bool HasExtension(const std::string& path, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace vantrel
