// Settings of the hosted system. There is no configuration file: every setting is an environment
// variable named VANTREL_<name>; the vantrel tool sets them from its options. The README lists
// them all.
#ifndef VANTREL_PLATFORM_SETTINGS_H_
#define VANTREL_PLATFORM_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// The value of VANTREL_<name>, or fallback when the variable is unset or empty.
std::string GetSetting(std::string_view name, std::string_view fallback);

// The value of VANTREL_<name> read as a decimal (or 0x-prefixed hex) integer; fallback when the
// variable is unset, empty or not a whole number.
int64_t GetIntegerSetting(std::string_view name, int64_t fallback);

// A whole number (decimal, or hex after 0x) from low to high, nothing before or after it: how
// a setting's value or an option's is checked before it is used.
bool ParseWholeNumber(const std::string& text, int64_t low, int64_t high, int64_t* out);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_SETTINGS_H_
