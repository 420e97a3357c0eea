// Builders of command records, one per layout of command_format.h.
//
// Each builder fills the caller's record buffer, sets the layout's zero fields itself and
// returns the record's size; the caller appends bytes [0, size) to the command stream. The
// builders know nothing of the codes' meaning: pairing a code with its layout is the caller's
// duty (command_format.h lists the layout of every code).
#ifndef VANTREL_ENGINE_STREAM_COMMAND_BUILDER_H_
#define VANTREL_ENGINE_STREAM_COMMAND_BUILDER_H_

#include <cstddef>
#include <cstdint>

#include "engine/stream/command_format.h"

namespace vantrel {

struct CommandRecordBuffer {
  uint8_t bytes[kMaxFixedRecordSize];
};

size_t BuildLayoutA(CommandRecordBuffer* out, uint16_t code, uint16_t value);
size_t BuildLayoutB(CommandRecordBuffer* out, uint16_t code, uint16_t value1, uint32_t value2);
size_t BuildLayoutD(CommandRecordBuffer* out, uint16_t code, uint16_t value1, uint16_t value2);
size_t BuildLayoutE(CommandRecordBuffer* out, uint16_t code, uint16_t value1, uint32_t value2,
                    uint32_t value3);
size_t BuildLayoutF(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y, int16_t z,
                    uint16_t value);
size_t BuildLayoutM(CommandRecordBuffer* out, uint16_t code, int16_t x, int16_t y, int16_t z,
                    uint32_t length, uint16_t delay);

// The 512 sample bytes that follow a CmdWobbleShape record.
void EncodeWobbleSamples(uint8_t (&out)[kWobbleSampleBytes],
                         const uint16_t (&samples)[kWobbleSampleCount]);

// The 20-byte head of a CmdRasterLine; `out` must hold kRasterHeadSize bytes. The caller places
// sample_words x 4 sample bytes (or, for formats 0 and 1, the line's pixel bytes) after it.
void BuildRasterLineHead(uint8_t* out, int16_t x, int16_t y, int16_t z, uint32_t length,
                         uint16_t mark_delay, uint16_t mode, uint32_t sample_words);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_COMMAND_BUILDER_H_
