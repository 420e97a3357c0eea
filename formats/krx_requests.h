// The control requests of the marking-hardware driver "KRX1:" and the byte layouts of their
// buffers, shared by the device link (which sends them) and the simulated driver (which answers
// them). All multi-byte values are little-endian (engine/stream/coding.h reads and writes them).
#ifndef VANTREL_FORMATS_KRX_REQUESTS_H_
#define VANTREL_FORMATS_KRX_REQUESTS_H_

#include <cstdint>

namespace krx {

// Device type 0x15 in bits 16-31, function number in bits 2-13, buffered, any access.
constexpr uint32_t ControlCode(uint32_t function) { return (0x15u << 16) | (function << 2); }

constexpr uint32_t IOCTL_KRX_LOAD_FIRMWARE = ControlCode(0x801);
constexpr uint32_t IOCTL_KRX_GET_BUF_POOL_PARAMS = ControlCode(0x802);
constexpr uint32_t IOCTL_KRX_GET_BUF_POOL_SEGMENT = ControlCode(0x803);
constexpr uint32_t IOCTL_KRX_GET_DRIVER_STATUS = ControlCode(0x804);
constexpr uint32_t IOCTL_KRX_GET_REGISTER = ControlCode(0x805);
constexpr uint32_t IOCTL_KRX_OP_BUFFER_FLUSH = ControlCode(0x807);
constexpr uint32_t IOCTL_KRX_GET_EVENT_NAME = ControlCode(0x808);
constexpr uint32_t IOCTL_KRX_GET_NEXT_EVENT = ControlCode(0x809);
constexpr uint32_t IOCTL_KRX_SET_FPGA_MSG = ControlCode(0x80A);
constexpr uint32_t IOCTL_KRX_SET_CMD_PROC_STATE = ControlCode(0x80B);
constexpr uint32_t IOCTL_KRX_SET_LOAD_STATE = ControlCode(0x80C);
constexpr uint32_t IOCTL_KRX_CLEAR_MSG_QUEUE = ControlCode(0x80D);
constexpr uint32_t IOCTL_KRX_CLEAR_EXCEPT_MSG_QUEUE = ControlCode(0x80E);
constexpr uint32_t IOCTL_KRX_GET_NEXT_EXCEPTION_EVENT = ControlCode(0x80F);
constexpr uint32_t IOCTL_KRX_SET_INTERLOCK_ENABLE = ControlCode(0x810);
constexpr uint32_t IOCTL_KRX_SET_MASTER_INTERLOCK = ControlCode(0x811);
constexpr uint32_t IOCTL_KRX_OP_ABORT = ControlCode(0x812);
constexpr uint32_t IOCTL_KRX_ENABLE_MSG_QUEUE = ControlCode(0x814);
constexpr uint32_t IOCTL_KRX_OP_SUSPEND = ControlCode(0x815);
constexpr uint32_t IOCTL_KRX_OP_RESUME = ControlCode(0x816);
constexpr uint32_t IOCTL_KRX_SET_RT_JOB_TRANSFORM_2D = ControlCode(0x819);

static_assert(IOCTL_KRX_LOAD_FIRMWARE == 0x00152004);
static_assert(IOCTL_KRX_OP_BUFFER_FLUSH == 0x0015201C);
static_assert(IOCTL_KRX_ENABLE_MSG_QUEUE == 0x00152050);
static_assert(IOCTL_KRX_SET_RT_JOB_TRANSFORM_2D == 0x00152064);

// Error codes the driver reports.
constexpr uint32_t kErrorNoMoreItems = 259;  // no free segment now; no event queued
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;

// BufPoolParams, the output of IOCTL_KRX_GET_BUF_POOL_PARAMS.
constexpr uint32_t kBufPoolParamsSize = 532;
constexpr uint32_t kBufPoolPoolSizeOffset = 0;
constexpr uint32_t kBufPoolSegmentSizeOffset = 4;
constexpr uint32_t kBufPoolSegmentCountOffset = 8;  // the driver's own: segments in the pool
constexpr uint32_t kBufPoolNameOffset = 12;        // UTF-16, zero-terminated
constexpr uint32_t kBufPoolNameChars = 260;       // including the terminator

// DriverStatusInfo, the output of IOCTL_KRX_GET_DRIVER_STATUS.
constexpr uint32_t kDriverStatusSize = 28;
constexpr uint32_t kDriverStatusFlagsOffset = 0;
constexpr uint32_t kDriverStatusVersionOffset = 20;
// The simulated driver also fills these, which the link does not read.
constexpr uint32_t kDriverStatusSegmentCountOffset = 4;
constexpr uint32_t kDriverStatusFreeSegmentsOffset = 8;
constexpr uint32_t kDriverStatusQueuedSegmentsOffset = 12;
constexpr uint32_t kDriverStatusLoadStateOffset = 16;  // one byte of four
constexpr uint32_t kDriverStatusSegmentsWrittenOffset = 24;

constexpr uint32_t kStateMask = 0xFF;  // 0 Initialized, 1 Idle, 2 Active, 3 Deinitialized
constexpr uint32_t kStatusCommandProcessing = 1u << 8;
constexpr uint32_t kStatusFull = 1u << 9;
constexpr uint32_t kStatusAborting = 1u << 10;
constexpr uint32_t kStatusPaused = 1u << 11;

enum DriverState : uint8_t {
  kStateInitialized = 0,
  kStateIdle = 1,
  kStateActive = 2,
  kStateDeinitialized = 3,
};

// Registers: indexes 0-43 read one; kAllRegistersIndex reads all 44 (register 0 first).
constexpr uint32_t kRegisterCount = 44;
constexpr uint32_t kAllRegistersIndex = 45;

// EventRecord and ExceptionEventRecord, the outputs of the two event requests.
constexpr uint32_t kEventRecordSize = 12;
constexpr uint32_t kExceptionEventRecordSize = 64;
constexpr uint32_t kExceptionValuesOffset = 20;
constexpr uint32_t kExceptionValueCount = 10;
// Word A of an exception event: what happened. The simulated driver's own codes; a real
// driver's come through unchanged.
constexpr uint32_t kExceptionInterlock = 1;      // word B: interlocks tripped, bit 0 = 1st
constexpr uint32_t kExceptionHardwareError = 2;  // word B: the error code

// The output of IOCTL_KRX_GET_EVENT_NAME: a zero-terminated UTF-16 name.
constexpr uint32_t kEventNameSize = 260;
constexpr uint32_t kEventNameMaxChars = 129;

// FpgaMessage, the input of IOCTL_KRX_SET_FPGA_MSG: header, value, 500.
constexpr uint32_t kFpgaMessageSize = 12;
constexpr uint32_t kFpgaWriteJobRegister = 0x1006;  // header bits 0-15
constexpr uint32_t kFpgaMessageTrailer = 500;
enum JobRegister : uint8_t {
  kJobOffsetX = 0,
  kJobOffsetY = 1,
  kJobOffsetZ = 2,
  kJobM00 = 3,
  kJobM01 = 4,
  kJobM10 = 5,
  kJobM11 = 6,
};
constexpr uint32_t kJobRegisterCount = 7;
constexpr uint32_t FpgaMessageHeader(uint32_t job_register) {
  return kFpgaWriteJobRegister | (job_register << 16);
}

// RtTransformMessage, the input of IOCTL_KRX_SET_RT_JOB_TRANSFORM_2D.
constexpr uint32_t kRtTransformMessageSize = 32;
constexpr uint32_t kRtTransformHeader = 0x1007;  // header bits 0-15; header byte in bits 24-31
constexpr uint32_t kRtTransformWordCount = 6;

// The interlock word: assert mask in bits 0-7, enable mask in bits 8-15, master enable bit 12.
constexpr uint16_t kInterlockMasterEnable = 1u << 12;

}  // namespace krx

#endif  // VANTREL_FORMATS_KRX_REQUESTS_H_
