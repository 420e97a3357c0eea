/*
 * Writes the two payload-bearing parts of the command stream, the wobble samples and the raster
 * line head, field by field at fixed offsets in little-endian order. The caller supplies buffers
 * that are large enough.
 */
#include "formats/command_builder.h"

#include "formats/coding.h"

namespace vantrel {

void EncodeWobbleSamples(uint8_t (&out)[kWobbleSampleBytes],
                         const uint16_t (&samples)[kWobbleSampleCount]) {
  // Sample i takes bytes 2 * i and 2 * i + 1, so sample 255 ends the 512 bytes.
  for (size_t i = 0; i < kWobbleSampleCount; ++i) EncodeFixed16(out + 2 * i, samples[i]);
}

void BuildRasterLineHead(uint8_t* out, int16_t x, int16_t y, int16_t z, uint32_t length,
                         uint16_t mark_delay, uint16_t mode, uint32_t sample_words) {
  EncodeFixed16(out + kCodeOffset, kCmdRasterLine);
  builder_internal::EncodePosition(out, x, y, z);
  EncodeFixed32(out + kLengthOffset, length);
  EncodeFixed16(out + kDelayOffset, mark_delay);
  EncodeFixed16(out + kRasterModeOffset, mode);
  EncodeFixed32(out + kRasterSampleWordsOffset, sample_words);
}

}  // namespace vantrel
