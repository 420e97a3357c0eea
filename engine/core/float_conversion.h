// The one conversion of numbers to integers: truncated toward zero as the controller's runtime
// truncates, but defined for every input: values beyond the integer's range give its nearest
// bound and NaN gives 0. Script numbers and file values reach it unchecked (huge coordinates, a
// zero divisor, 1e300), and a plain cast of those would be undefined behaviour.
#ifndef VANTREL_ENGINE_CORE_FLOAT_CONVERSION_H_
#define VANTREL_ENGINE_CORE_FLOAT_CONVERSION_H_

#include <cstdint>
#include <limits>
#include <type_traits>

namespace vantrel {

template <typename Int, typename Real>
constexpr Int TruncateTo(Real value) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
  using Limits = std::numeric_limits<Int>;
  // Both bounds are powers of two (or 0), so they are exact in every floating type: the lowest
  // value itself, and one past the highest.
  constexpr Real kLowest = static_cast<Real>(Limits::min());
  constexpr Real kPastHighest = static_cast<Real>(Limits::max() / 2 + 1) * Real{2};
  if (value >= kPastHighest) return Limits::max();
  if (value > kLowest) return static_cast<Int>(value);  // truncates into the range
  return value != value ? Int{0} : Limits::min();
}

// The two forms most of the engine uses. The single-precision forms keep the per-vector
// arithmetic free of conversions to double.
inline int32_t TruncateToInt32(double value) { return TruncateTo<int32_t>(value); }
inline int32_t TruncateToInt32(float value) { return TruncateTo<int32_t>(value); }
inline uint32_t TruncateToUint32(float value) { return TruncateTo<uint32_t>(value); }

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_FLOAT_CONVERSION_H_
