// Event queues, registers, the job transform and offsets, the real-time transform and the
// interlocks.
#include <algorithm>
#include <cstdint>

#include "formats/coding.h"
#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "link/link_state.h"
#include "link/message_log.h"
#include "platform/last_error.h"

using kestrum::Messages;
using vantrel::DecodeFixed32;
using vantrel::EncodeFixed32;

namespace {

// Skips a null pointer, so callers of NextEvent and NextExceptionEvent can pass null for words
// they don't need.
void Put(uint32_t* output, uint32_t value) {
  if (output != nullptr) *output = value;
}

// Writes one job register through an FpgaMessage.
bool SendJobRegister(uint32_t job_register, uint32_t value) {
  // Three 32-bit words: a header naming the register, the value, then a fixed trailer. The tests
  // show the register number in the header's upper half: register 0 gives 0x1006, register 1 gives
  // 0x11006.
  uint8_t message[krx::kFpgaMessageSize] = {};
  EncodeFixed32(message, krx::FpgaMessageHeader(job_register));
  EncodeFixed32(message + 4, value);
  EncodeFixed32(message + 8, krx::kFpgaMessageTrailer);
  return kestrum::SendRequestIgnoringOutput(krx::IOCTL_KRX_SET_FPGA_MSG, message,
                                            sizeof message);
}

// Only the low 16 bits of an offset count, as a signed value.
int32_t LowSigned16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

// A failed request returns 0 without storing a message, so the log keeps its earlier text. Only
// the return value shows the failure.
int ClearMessageQueue(void) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: ClearMessageQueue() - Connect was not called.");
    return 0;
  }
  if (!kestrum::SendRequest(krx::IOCTL_KRX_CLEAR_MSG_QUEUE, nullptr, 0, nullptr, 0)) return 0;
  Messages().Store("FPGA: ClearMessageQueue() - Success.");
  return 1;
}

// Clears the exception queue only; ordinary events stay until ClearMessageQueue is called.
int ClearExceptMessageQueue(void) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: ClearExceptMessageQueue() - Connect was not called.");
    return 0;
  }
  if (!kestrum::SendRequest(krx::IOCTL_KRX_CLEAR_EXCEPT_MSG_QUEUE, nullptr, 0, nullptr, 0)) {
    return 0;
  }
  Messages().Store("FPGA: ClearExceptMessageQueue() - Success.");
  return 1;
}

// The outputs are written only after the request succeeds, so on a 0 return they keep what the
// caller had in them.
int NextEvent(uint32_t* first, uint32_t* second, uint32_t* third) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: NextEvent() - Connect was not called.");
    return 0;
  }
  uint8_t record[krx::kEventRecordSize] = {};
  if (!kestrum::SendRequest(krx::IOCTL_KRX_GET_NEXT_EVENT, nullptr, 0, record, sizeof record)) {
    // Comes straight after the failed request so that the error logged is the one it left. An
    // empty queue also ends here, as error 259 in the tests.
    kestrum::LogLastError("NextEvent() DeviceIoControl");
    return 0;
  }
  Put(first, DecodeFixed32(record));
  Put(second, DecodeFixed32(record + 4));
  Put(third, DecodeFixed32(record + 8));
  Messages().Store("FPGA: NextEvent() - Successfully got next message.");
  return 1;
}

int NextExceptionEvent(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e,
                       uint32_t* f, uint32_t* values) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: NextExceptionEvent() - Connect was not called.");
    return 0;
  }
  // Decoded from a local record, so a failed request changes none of the caller's variables, not
  // even e.
  uint8_t record[krx::kExceptionEventRecordSize] = {};
  if (!kestrum::SendRequest(krx::IOCTL_KRX_GET_NEXT_EXCEPTION_EVENT, nullptr, 0, record,
                            sizeof record)) {
    kestrum::LogLastError("NextExceptionEvent() DeviceIoControl");
    return 0;
  }
  Put(a, DecodeFixed32(record));
  Put(b, DecodeFixed32(record + 4));
  Put(c, DecodeFixed32(record + 8));
  Put(d, DecodeFixed32(record + 12));
  // The fifth output is a constant, not a record word. The record's fifth word, at byte 16, goes
  // to f instead.
  Put(e, 0);
  Put(f, DecodeFixed32(record + 16));
  // A null values skips the array; otherwise it receives kExceptionValueCount words, whatever the
  // event.
  if (values != nullptr) {
    for (uint32_t i = 0; i < krx::kExceptionValueCount; ++i) {
      values[i] = DecodeFixed32(record + krx::kExceptionValuesOffset + 4 * i);
    }
  }
  Messages().Store("FPGA: NextExceptionEvent() - Successfully got next message.");
  return 1;
}

int EventName(uint32_t code, KestrumChar* name) {
  // Done before the connection check, so every failing return leaves an empty string rather than
  // an old name.
  if (name != nullptr) name[0] = u'\0';
  if (!kestrum::IsConnected()) return -1;
  uint8_t input[4];
  EncodeFixed32(input, code);
  uint8_t record[krx::kEventNameSize] = {};
  if (!kestrum::SendRequest(krx::IOCTL_KRX_GET_EVENT_NAME, input, sizeof input, record,
                            sizeof record)) {
    // Read once, so the logged and returned codes agree. A code of 0 would read as success and
    // UINT32_MAX would become -1, "not connected"; both are returned as 1.
    uint32_t error = vantrel::LastErrorCode();
    Messages().Format("FPGA: EventName() - DeviceIoControl error=0x%x", error);
    // Neither -1 nor 0, whatever the code.
    return error == 0 || error == UINT32_MAX ? 1 : static_cast<int>(error);
  }
  // The request has already been made, so with a null name the result still tells whether the
  // driver accepted the code.
  if (name == nullptr) return 0;
  // At most 129 characters and the terminator, even when the driver left none.
  for (uint32_t i = 0; i < krx::kEventNameMaxChars; ++i) {
    // Characters are 16-bit units, two bytes apart. Copying ends with the first zero, and the rest
    // of the caller's buffer is left alone.
    char16_t c = vantrel::DecodeFixed16(record + 2 * i);
    name[i] = c;
    if (c == u'\0') return 0;
  }
  // Reached only when all 129 units were nonzero. The terminator goes to index 129, which is why
  // the buffer needs 130 characters.
  name[krx::kEventNameMaxChars] = u'\0';
  return 0;
}

// The index goes to the driver without a range check here; the simulated driver refuses 44 and -1.
// A failed request returns -1 and stores no message.
int GetRegister(int index) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: GetRegister() - Connect was not called.");
    return -1;
  }
  uint8_t input[4];
  EncodeFixed32(input, static_cast<uint32_t>(index));
  uint8_t value[4] = {};
  if (!kestrum::SendRequest(krx::IOCTL_KRX_GET_REGISTER, input, sizeof input, value,
                            sizeof value)) {
    return -1;
  }
  Messages().Store("FPGA: GetRegister() - Successfully got register value.");
  return static_cast<int>(DecodeFixed32(value));
}

int GetAllRegisters(uint32_t* values, int count) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: GetAllRegisters() - Connect was not called.");
    return 0;
  }
  uint8_t input[4];
  // Uses the same request as GetRegister, with a special index that asks for the whole register
  // file.
  EncodeFixed32(input, krx::kAllRegistersIndex);
  // Always sized for the full file, 4 * 44 = 176 bytes, since the request reads everything even
  // when count is small.
  uint8_t all[4 * krx::kRegisterCount] = {};
  if (!kestrum::SendRequest(krx::IOCTL_KRX_GET_REGISTER, input, sizeof input, all, sizeof all)) {
    kestrum::LogLastError("GetAllRegisters()");
    return 0;
  }
  Messages().Store("FPGA: GetAllRegisters() - Successfully got all Register values.");
  // The register file has 44 registers; a larger count copies those.
  int copied = values == nullptr ? 0 : std::min<int>(count, krx::kRegisterCount);
  // A zero or negative count, or a null values, copies nothing, and the call still returns 1.
  for (int i = 0; i < copied; ++i) values[i] = DecodeFixed32(all + 4 * i);
  return 1;
}

void SetInterlockEnable(int enable_mask, int assert_mask) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: SetInterlockEnable() - Connect was not called.");
    return;
  }
  // Enable bits go in the high byte and assert bits in the low byte, each cut to 8 bits. Masks
  // 0x1F and 0x03 give 0x1F03.
  uint16_t word = static_cast<uint16_t>(((enable_mask & 0xFF) << 8) | (assert_mask & 0xFF));
  uint8_t input[2];
  // The master enable travels in its own request, so its bit is removed here: 0x1F03 is sent as
  // 0x0F03.
  vantrel::EncodeFixed16(input, static_cast<uint16_t>(word & ~krx::kInterlockMasterEnable));
  if (!kestrum::SendRequest(krx::IOCTL_KRX_SET_INTERLOCK_ENABLE, input, sizeof input, nullptr,
                            0)) {
    return;
  }
  uint32_t master = (word & krx::kInterlockMasterEnable) != 0 ? 1 : 0;
  // Sent only after the interlock word was accepted. The function returns nothing, so the success
  // message is the caller's only sign that both requests passed.
  if (!kestrum::SendWordRequest(krx::IOCTL_KRX_SET_MASTER_INTERLOCK, master)) return;
  Messages().Store("FPGA: SetInterlockEnable() - Successfully set Interlocks.");
}

int SetJobTransform(uint32_t m00, uint32_t m01, uint32_t m10, uint32_t m11) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: SetJobTransform() - Connect was not called.");
    return 0;
  }
  struct Term {
    const char* name;
    uint32_t job_register;
    uint32_t value;
  };
  const Term terms[] = {{"M00", krx::kJobM00, m00},
                        {"M01", krx::kJobM01, m01},
                        {"M10", krx::kJobM10, m10},
                        {"M11", krx::kJobM11, m11}};
  // One request per term, stopping at the first failure. Terms already sent stay in the hardware:
  // if M10 fails, M00 and M01 are new and M11 is not sent.
  for (const Term& term : terms) {
    if (!SendJobRegister(term.job_register, term.value)) {
      Messages().Format("FPGA: SetJobTransform(%s) - IOCTL_KRX_SET_FPGA_MSG error=0x%x",
                        term.name, vantrel::LastErrorCode());
      return 0;
    }
  }
  Messages().Store("FPGA: SetJobTransform() - Successfully set Offsets.");
  return 1;
}

int SetJobOffsets(int x, int y, int z) {
  if (!kestrum::IsConnected()) {
    Messages().Store("\r FPGA: SetJobOffset() - Connect was not called.");
    return 0;
  }
  struct Offset {
    const char* name;
    uint32_t job_register;
    int32_t value;
    bool send;
  };
  // X and Y are sent even when 0. Z is judged after the cut to 16 bits, so 0x10000 counts as 0 and
  // the Z register keeps its value.
  const Offset offsets[] = {{"X", krx::kJobOffsetX, LowSigned16(x), true},
                            {"Y", krx::kJobOffsetY, LowSigned16(y), true},
                            {"Z", krx::kJobOffsetZ, LowSigned16(z), LowSigned16(z) != 0}};
  for (const Offset& offset : offsets) {
    if (!offset.send) continue;
    // The cast keeps the sign extension: -5 goes out as 0xFFFFFFFB.
    if (!SendJobRegister(offset.job_register, static_cast<uint32_t>(offset.value))) {
      Messages().Format("FPGA: SetJobOffset( %s ) - IOCTL_KRX_SET_FPGA_MSG error=0x%x",
                        offset.name, vantrel::LastErrorCode());
      return 0;
    }
  }
  // Logs the reduced values, not the arguments: an x of 70000 appears as 4464. Z is listed even
  // when it was not sent.
  Messages().Format("FPGA: SetJobOffset(%d, %d, %d)", offsets[0].value, offsets[1].value,
                    offsets[2].value);
  return 1;
}

// Unlike SetJobTransform, this packs the four terms and both offsets into a single request.
int SetRTJobTransform2D(uint32_t header, uint32_t t1, uint32_t t2, uint32_t t3, uint32_t t4,
                        int32_t x, int32_t y) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: SetJobTransform() - Connect was not called.");
    return 0;
  }
  uint8_t message[krx::kRtTransformMessageSize] = {};
  // Only the low byte of header is used, placed in the top byte of the first word. A header of
  // 0x101 gives 0x01001007.
  EncodeFixed32(message, krx::kRtTransformHeader | ((header & 0xFF) << 24));
  EncodeFixed32(message + 4, krx::kRtTransformWordCount);
  const uint32_t words[] = {t1, t2, t3, t4, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
  // The six words follow the two header words: t1 to t4 at bytes 8 to 20, x at 24 and y at 28.
  for (int i = 0; i < 6; ++i) EncodeFixed32(message + 8 + 4 * i, words[i]);
  if (!kestrum::SendRequestIgnoringOutput(krx::IOCTL_KRX_SET_RT_JOB_TRANSFORM_2D, message,
                                          sizeof message)) {
    Messages().Store("FPGA: SetRTJobTransform2D()  FAILED.");
    return 0;
  }
  Messages().Format("FPGA: SetJobTransform(%d, %d, %x, %x, %x, %x )", x, y, t1, t2, t3, t4);
  return 1;
}
