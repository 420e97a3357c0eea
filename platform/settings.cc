#include "platform/settings.h"

#include <cerrno>
#include <cctype>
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

bool ParseWholeNumber(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  bool hex = text.starts_with("0x") || text.starts_with("0X");
  long long value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || errno == ERANGE || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace vantrel
