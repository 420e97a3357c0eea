// The length of a move in bits as the hardware expects it: twice the integer square root of the
// squared distance between the halved coordinates (halving keeps the squares within 32 bits).
#ifndef VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_
#define VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_

#include <cstdint>

namespace vantrel {

// floor(sqrt(n)), then one correction kept from the controller's table-driven routine: add 1
// when 16 r^2 < 4 n in 32-bit arithmetic, which only the wrap-around above 2^28 can make true.
uint32_t IntegerSqrt(uint32_t n);

uint32_t MoveLength2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
uint32_t MoveLength3D(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_MOVE_LENGTH_H_
