/*
 * Carries the link's requests to the connected device and turns the driver status into messages.
 * The requests end in SendRequestRaising, which needs the device pointer held in State();
 * SendRequest adds the handler that turns an exception into a failure, and the word and
 * ignoring-output forms only prepare buffers for it. DriverStatus builds on SendRequest, and
 * IsCmdEnabled and IsPaused each go through it for a fresh status.
 */
#include "link/link_state.h"

#include <cstdio>
#include <string>

#include "formats/coding.h"
#include "formats/krx_requests.h"
#include "link/message_log.h"
#include "platform/last_error.h"

namespace kestrum {
namespace {

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr size_t kLastErrorBufferChars = 256;

// An unknown state gives an empty name, so the status line then reads "Success = ,Cmd..." instead
// of failing.
const char* StateName(uint32_t state) {
  switch (state) {
    case krx::kStateInitialized: return "Initialized";
    case krx::kStateIdle: return "Idle";
    case krx::kStateActive: return "Active";
    case krx::kStateDeinitialized: return "Deinitialized";
    default: return "";
  }
}

// Idle with only the command-processing bit set gives "FPGA: DriverStatus - Success =
// Idle,CmdEnable,NotFull,Running,Resumed."
std::string StatusLine(uint32_t flags) {
  std::string line = "FPGA: DriverStatus - Success = ";
  line += StateName(flags & krx::kStateMask);
  line += flags & krx::kStatusCommandProcessing ? ",CmdEnable" : ",CmdDisable";
  line += flags & krx::kStatusFull ? ",Full" : ",NotFull";
  line += flags & krx::kStatusAborting ? ",Aborting" : ",Running";
  line += flags & krx::kStatusPaused ? ",Paused" : ",Resumed";
  line += ".";
  return line;
}

}  // namespace

LinkState& State() {
  static LinkState* state = new LinkState;
  return *state;
}

bool SendRequestRaising(uint32_t code, const void* in, uint32_t in_length, void* out,
                        uint32_t out_length) {
  // One load serves both the null check and the call, so the two can't see different pointers.
  vantrel::Device* device = State().device.load(std::memory_order_acquire);
  if (device == nullptr) {
    vantrel::SetLastErrorCode(kErrorInvalidHandle);
    return false;
  }
  // A zero length drops the caller's pointer, whatever it was.
  return device->Control(code, in_length != 0 ? in : nullptr, in_length,
                         out_length != 0 ? out : nullptr, out_length, nullptr);
}

bool SendRequest(uint32_t code, const void* in, uint32_t in_length, void* out,
                 uint32_t out_length) {
  try {
    return SendRequestRaising(code, in, in_length, out, out_length);
  } catch (...) {
    vantrel::SetLastErrorCode(kErrorRaised);
    return false;
  }
}

bool SendWordRequest(uint32_t code, uint32_t word) {
  uint8_t input[4];
  vantrel::EncodeFixed32(input, word);
  return SendRequest(code, input, sizeof input, nullptr, 0);
}

bool SendRequestIgnoringOutput(uint32_t code, const void* in, uint32_t in_length) {
  uint8_t ignored[4] = {};
  return SendRequest(code, in, in_length, ignored, sizeof ignored);
}

bool SendWordRequestIgnoringOutput(uint32_t code, uint32_t word) {
  uint8_t input[4];
  vantrel::EncodeFixed32(input, word);
  return SendRequestIgnoringOutput(code, input, sizeof input);
}

std::optional<DriverStatusInfo> DriverStatus() {
  if (!IsConnected()) {
    Messages().Store("FPGA: DriverStatus - Connect was not called.");
    return std::nullopt;
  }
  // Zeroed, so bytes the driver leaves unwritten decode as 0.
  uint8_t record[krx::kDriverStatusSize] = {};
  if (!SendRequest(krx::IOCTL_KRX_GET_DRIVER_STATUS, nullptr, 0, record, sizeof record)) {
    return std::nullopt;
  }
  DriverStatusInfo status;
  status.flags = vantrel::DecodeFixed32(record + krx::kDriverStatusFlagsOffset);
  status.version = vantrel::DecodeFixed32(record + krx::kDriverStatusVersionOffset);
  // Replaces the shared message, also when the caller is IsCmdEnabled or IsPaused.
  Messages().Store(StatusLine(status.flags));
  return status;
}

// False can mean disabled, not connected or a failed request.
bool IsCmdEnabled() {
  std::optional<DriverStatusInfo> status = DriverStatus();
  return status && (status->flags & krx::kStatusCommandProcessing) != 0;
}

bool IsPaused() {
  std::optional<DriverStatusInfo> status = DriverStatus();
  return status && (status->flags & krx::kStatusPaused) != 0;
}

void RearmDriver() {
  if (!IsConnected()) {
    Messages().Store("FPGA: Reset() - Connect was not called.");
    return;
  }
  // A failure of either request returns with the earlier message still in the log; after a failed
  // flush, command processing is not enabled.
  if (!SendRequest(krx::IOCTL_KRX_OP_BUFFER_FLUSH, nullptr, 0, nullptr, 0)) return;
  if (!SendWordRequest(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1)) return;
  Messages().Store("FPGA: Reset() - Success.");
}

uint32_t LogLastError(std::string_view label) {
  uint32_t code = vantrel::LastErrorCode();
  char text[kLastErrorBufferChars];
  // The label need not end in a zero, hence the explicit precision. The code prints as signed:
  // 0x80004005 appears as -2147467259. Text past 255 characters is cut.
  std::snprintf(text, sizeof text, " %.*s returned Error= %d ", static_cast<int>(label.size()),
                label.data(), static_cast<int>(code));
  Messages().Store(text);
  return code;
}

}  // namespace kestrum
