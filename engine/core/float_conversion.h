// Float to integer conversions that truncate toward zero as the controller's runtime does, but
// stay defined for every input: values beyond the integer's range saturate and NaN gives 0. Script
// values reach these conversions unchecked (huge coordinates, a zero divisor), so a plain cast
// would be undefined behaviour.
#ifndef VANTREL_ENGINE_CORE_FLOAT_CONVERSION_H_
#define VANTREL_ENGINE_CORE_FLOAT_CONVERSION_H_

#include <cstdint>

namespace vantrel {

inline int32_t TruncateToInt32(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Single-precision form, kept free of conversions for the per-vector arithmetic.
inline int32_t TruncateToInt32(float value) {
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value > -2147483648.0f) return static_cast<int32_t>(value);
  return value != value ? 0 : INT32_MIN;
}

// Into the unsigned range, as the controller converts durations and duty cycles: NaN and
// values not above zero give 0, values beyond the range saturate.
inline uint32_t TruncateToUint32(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_FLOAT_CONVERSION_H_
