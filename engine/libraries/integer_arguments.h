// Integer arguments of the array, string and bit libraries. Scripts pass numbers (or numeric
// strings); both readers raise the language's argument error for anything else and are defined
// for every number, so no script value reaches an undefined conversion.
#ifndef VANTREL_ENGINE_LIBRARIES_INTEGER_ARGUMENTS_H_
#define VANTREL_ENGINE_LIBRARIES_INTEGER_ARGUMENTS_H_

#include <cmath>
#include <cstdint>

#include "engine/core/float_conversion.h"
#include "lua.hpp"

namespace vantrel {

// A length, index, position or count: truncated toward zero and saturated to the int32 range
// (NaN gives 0), so a huge value stays huge and fails the range check it is meant for.
inline int32_t CheckSaturatedInt32(lua_State* L, int arg) {
  return TruncateToInt32(static_cast<double>(luaL_checknumber(L, arg)));
}

// A 32-bit pattern: truncated toward zero and taken modulo 2^32, so 4294967295 (0xFFFFFFFF in a
// script) and -1 are the same bits. NaN and the infinities give 0.
inline int32_t ToInt32Bits(double value) {
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(std::trunc(value), 4294967296.0);  // exact, within +-2^32
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

inline int32_t CheckInt32Bits(lua_State* L, int arg) {
  return ToInt32Bits(static_cast<double>(luaL_checknumber(L, arg)));
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_INTEGER_ARGUMENTS_H_
