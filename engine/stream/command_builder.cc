/*
 * Writes the fields of command records into bytes the caller owns, at the offsets set by
 * command_format.h; the byte order is left to the EncodeFixed helpers. A layout function stores
 * the code and its values and hands back the layout's size, which tells the stream how far to
 * advance. Nothing is kept between calls, and no argument is checked.
 */
#include "engine/stream/command_builder.h"

#include "engine/stream/coding.h"

namespace vantrel {

namespace {

// Shared by layouts F and M and the raster head, which hold x, y and z at the same offsets. The
// casts keep the two's complement bits, so -1 is stored as 0xFFFF.
void EncodePosition(uint8_t* record, int16_t x, int16_t y, int16_t z) {
  EncodeFixed16(record + kXOffset, static_cast<uint16_t>(x));
  EncodeFixed16(record + kYOffset, static_cast<uint16_t>(y));
  EncodeFixed16(record + kZOffset, static_cast<uint16_t>(z));
}

}  // namespace

size_t BuildLayoutA(CommandRecordBuffer* out, uint16_t code, uint16_t value) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value);
  return kLayoutASize;
}

size_t BuildLayoutB(CommandRecordBuffer* out, uint16_t code, uint16_t value1, uint32_t value2) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value1);
  EncodeFixed32(out->bytes + kValue2Offset, value2);
  return kLayoutBSize;
}

size_t BuildLayoutD(CommandRecordBuffer* out, uint16_t code, uint16_t value1, uint16_t value2) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value1);
  EncodeFixed16(out->bytes + kValue2Offset, value2);
  // The record may be built straight into the stream buffer, where bytes of earlier blocks remain,
  // so a field left unwritten would send stale data.
  EncodeFixed16(out->bytes + kDZeroOffset, 0);
  return kLayoutDSize;
}

size_t BuildLayoutE(CommandRecordBuffer* out, uint16_t code, uint16_t value1, uint32_t value2,
                    uint32_t value3) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodeFixed16(out->bytes + kValueOffset, value1);
  EncodeFixed32(out->bytes + kValue2Offset, value2);
  EncodeFixed32(out->bytes + kValue3Offset, value3);
  return kLayoutESize;
}

size_t BuildLayoutF(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y, int16_t z,
                    uint16_t value) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodePosition(out->bytes, x, y, z);
  EncodeFixed16(out->bytes + kFValueOffset, value);
  EncodeFixed16(out->bytes + kFZeroOffset, 0);
  return kLayoutFSize;
}

size_t BuildLayoutM(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y, int16_t z,
                    uint32_t length, uint16_t delay) {
  EncodeFixed16(out->bytes + kCodeOffset, code);
  EncodePosition(out->bytes, x, y, z);
  EncodeFixed32(out->bytes + kLengthOffset, length);
  EncodeFixed16(out->bytes + kDelayOffset, delay);
  EncodeFixed16(out->bytes + kMZeroOffset, 0);
  return kLayoutMSize;
}

void EncodeWobbleSamples(uint8_t (&out)[kWobbleSampleBytes],
                         const uint16_t (&samples)[kWobbleSampleCount]) {
  // Sample i takes bytes 2i and 2i + 1, so sample 3 fills bytes 6 and 7.
  for (size_t i = 0; i < kWobbleSampleCount; ++i) EncodeFixed16(out + 2 * i, samples[i]);
}

void BuildRasterLineHead(uint8_t* out, int16_t x, int16_t y, int16_t z, uint32_t length,
                         uint16_t mark_delay, uint16_t mode, uint32_t sample_words) {
  // The code is fixed here, and position, length and delay use the same offsets as in layout M.
  EncodeFixed16(out + kCodeOffset, kCmdRasterLine);
  EncodePosition(out, x, y, z);
  EncodeFixed32(out + kLengthOffset, length);
  EncodeFixed16(out + kDelayOffset, mark_delay);
  EncodeFixed16(out + kRasterModeOffset, mode);
  EncodeFixed32(out + kRasterSampleWordsOffset, sample_words);
}

}  // namespace vantrel
