// Reading the numeric arguments of the io functions: pins, ports, registers and hardware values
// arrive as script numbers (or numeric strings) and are truncated towards zero.
#ifndef VANTREL_ENGINE_LIBRARIES_IO_ARGUMENTS_H_
#define VANTREL_ENGINE_LIBRARIES_IO_ARGUMENTS_H_

#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/core/float_conversion.h"
#include "lua.hpp"

namespace vantrel {

// Argument `index` truncated towards zero; nullopt when it is no number, or not finite, or too
// large for any pin, port or 32-bit hardware value (so the conversion is always defined).
inline std::optional<int64_t> TruncatedArgument(lua_State* L, int index) {
  if (!lua_isnumber(L, index)) return std::nullopt;
  double value = std::trunc(lua_tonumber(L, index));
  if (!(value > -4294967296.0 && value < 4294967296.0)) return std::nullopt;
  return TruncateTo<int64_t>(value);
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_IO_ARGUMENTS_H_
