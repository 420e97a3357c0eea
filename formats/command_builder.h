// Builders of command records, one per layout of command_format.h.
//
// Each builder fills the caller's record buffer, sets the layout's zero fields itself and
// returns the record's size; the caller appends bytes [0, size) to the command stream. The
// builders know nothing of the codes' meaning: pairing a code with its layout is the caller's
// duty (command_format.h lists the layout of every code).
#ifndef VANTREL_FORMATS_COMMAND_BUILDER_H_
#define VANTREL_FORMATS_COMMAND_BUILDER_H_

#include <cstddef>
#include <cstdint>

#include "formats/coding.h"
#include "formats/command_format.h"

namespace vantrel {

struct CommandRecordBuffer {
  uint8_t bytes[kMaxFixedRecordSize];
};

inline size_t BuildLayoutA(CommandRecordBuffer* out, uint16_t code, uint16_t value);
inline size_t BuildLayoutB(CommandRecordBuffer* out, uint16_t code, uint16_t value1,
                           uint32_t value2);
inline size_t BuildLayoutD(CommandRecordBuffer* out, uint16_t code, uint16_t value1,
                           uint16_t value2);
inline size_t BuildLayoutE(CommandRecordBuffer* out, uint16_t code, uint16_t value1,
                           uint32_t value2, uint32_t value3);
inline size_t BuildLayoutF(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y,
                           int16_t z, uint16_t value);
inline size_t BuildLayoutM(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y,
                           int16_t z, uint32_t length, uint16_t delay);

// The 512 sample bytes that follow a CmdWobbleShape record.
void EncodeWobbleSamples(uint8_t (&out)[kWobbleSampleBytes],
                         const uint16_t (&samples)[kWobbleSampleCount]);

// The 20-byte head of a CmdRasterLine; `out` must hold kRasterHeadSize bytes. The caller places
// sample_words x 4 sample bytes after it: formats 0 and 1 pad their one byte per pixel with zero
// samples to a whole word, so that the word count covers every pixel.
void BuildRasterLineHead(uint8_t* out, int16_t x, int16_t y, int16_t z, uint32_t length,
                         uint16_t mark_delay, uint16_t mode, uint32_t sample_words);

// Inline so that the per-vector emitters build their records without a call.
namespace builder_internal {

inline void EncodePosition(uint8_t* record, int16_t x, int16_t y, int16_t z) {
  EncodeFixed16(record + kXOffset, static_cast<uint16_t>(x));
  EncodeFixed16(record + kYOffset, static_cast<uint16_t>(y));
  EncodeFixed16(record + kZOffset, static_cast<uint16_t>(z));
}

}  // namespace builder_internal

inline size_t BuildLayoutA(CommandRecordBuffer* out, uint16_t code, uint16_t value) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value);
  return kLayoutASize;
}

inline size_t BuildLayoutB(CommandRecordBuffer* out, uint16_t code, uint16_t value1,
                           uint32_t value2) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value1);
  EncodeFixed32(out->bytes + kValue2Offset, value2);
  return kLayoutBSize;
}

inline size_t BuildLayoutD(CommandRecordBuffer* out, uint16_t code, uint16_t value1,
                           uint16_t value2) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value1);
  EncodeFixed16(out->bytes + kValue2Offset, value2);
  EncodeFixed16(out->bytes + kDZeroOffset, 0);
  return kLayoutDSize;
}

inline size_t BuildLayoutE(CommandRecordBuffer* out, uint16_t code, uint16_t value1,
                           uint32_t value2, uint32_t value3) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value1);
  EncodeFixed32(out->bytes + kValue2Offset, value2);
  EncodeFixed32(out->bytes + kValue3Offset, value3);
  return kLayoutESize;
}

inline size_t BuildLayoutF(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y,
                           int16_t z, uint16_t value) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  builder_internal::EncodePosition(out->bytes, x, y, z);
  EncodeFixed16(out->bytes + kFValueOffset, value);
  EncodeFixed16(out->bytes + kFZeroOffset, 0);
  return kLayoutFSize;
}

inline size_t BuildLayoutM(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y,
                           int16_t z, uint32_t length, uint16_t delay) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  builder_internal::EncodePosition(out->bytes, x, y, z);
  EncodeFixed32(out->bytes + kLengthOffset, length);
  EncodeFixed16(out->bytes + kDelayOffset, delay);
  EncodeFixed16(out->bytes + kMZeroOffset, 0);
  return kLayoutMSize;
}

}  // namespace vantrel

#endif  // VANTREL_FORMATS_COMMAND_BUILDER_H_
