// The faults that the simulated driver can be made to have, for tests and demonstrations of what
// a host does when the hardware fails. A fault is armed with a point in the job's stream: a
// count of bytes since it was armed. It fires at the first segment that begins at or after that
// point (the segments before it pass untouched), and then holds as its kind says:
//
//   stall     the head takes no segment that begins at or after the point: the pool fills and
//             stays full. Ends at IOCTL_KRX_OP_ABORT.
//   error     the hardware reports an error: the segment request fails with ERROR_IO_DEVICE, the
//             status shows command processing off and "aborting", and an exception event
//             (kExceptionHardwareError) is queued. Every segment request fails so until
//             IOCTL_KRX_OP_ABORT.
//   write     that segment's write fails once with ERROR_IO_DEVICE.
//   ioctl     that segment's request fails once with ERROR_IO_DEVICE.
//   no-event  the hardware event of a wait-for-event record in that segment or a later one never
//             comes. Ends at IOCTL_KRX_OP_ABORT.
//   pool      the pool is exhausted and stays so: that segment's request and every later one fail
//             with 259 (no free segment). Ends at IOCTL_KRX_OP_ABORT.
//   gone      the device disappears at that segment's request: every request, write and open
//             fails with ERROR_DEVICE_NOT_CONNECTED until the fault is cleared
//             (SimulatedDriver::ClearFault).
//
// The head still executes the segments written before a fault fired, so that what reached it
// is the same from run to run.
//
// stall and no-event count the bytes the head has taken; the others the bytes written to the
// driver.
#ifndef VANTREL_DRIVER_DRIVER_FAULT_H_
#define VANTREL_DRIVER_DRIVER_FAULT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define KRXSIM_API __attribute__((visibility("default")))

namespace krxsim {

enum class FaultKind : uint8_t { kStall, kError, kWrite, kRequest, kNoEvent, kPool, kGone };

struct Fault {
  FaultKind kind = FaultKind::kStall;
  uint64_t at_byte = 0;  // the point in the stream, in bytes since the fault was armed
};

// The error codes the faults give.
constexpr uint32_t kErrorIoDevice = 1117;
constexpr uint32_t kErrorDeviceNotConnected = 1167;

// "KIND" or "KIND@BYTES" (KIND as listed above, BYTES a decimal count): the form of the setting
// VANTREL_KRX_FAULT and of `vantrel run --fault`. Nothing, with *error saying why, for any other
// text.
KRXSIM_API std::optional<Fault> ParseFault(std::string_view text, std::string* error);

KRXSIM_API const char* FaultName(FaultKind kind);

}  // namespace krxsim

#endif  // VANTREL_DRIVER_DRIVER_FAULT_H_
