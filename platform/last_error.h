// The platform's last-error code: the reason the calling thread's most recent failed device,
// section or registry operation gave. Codes from POSIX calls are errno values; codes from an
// in-process device driver are whatever that driver reports (the controller's codes, such as
// 259 for "no more items").
#ifndef VANTREL_PLATFORM_LAST_ERROR_H_
#define VANTREL_PLATFORM_LAST_ERROR_H_

#include <cstdint>

namespace vantrel {

// Codes the platform itself reports where no errno value applies.
inline constexpr uint32_t kErrorInvalidData = 13;       // a driver answered with a bad value
inline constexpr uint32_t kErrorInvalidParameter = 87;  // a request the callee cannot accept

// The calling thread's code; 0 before anything failed on this thread.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_LAST_ERROR_H_
