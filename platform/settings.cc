/*
 * Looks each setting up in the environment on every call, so a changed variable counts from the
 * next lookup.
 */
#include "platform/settings.h"

#include <cerrno>
#include <cstdlib>

namespace vantrel {

std::string GetSetting(std::string_view name, std::string_view fallback) {
  std::string variable = "VANTREL_";
  variable.append(name);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') return std::string(fallback);
  return value;
}

int64_t GetIntegerSetting(std::string_view name, int64_t fallback) {
  std::string text = GetSetting(name, "");
  if (text.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 0);
  // Overflow sets errno, missing digits leave end at the start, and in "12abc" end stops at the
  // "a".
  if (errno != 0 || end == text.c_str() || *end != '\0') return fallback;
  return value;
}

}  // namespace vantrel
