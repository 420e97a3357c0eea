// Little-endian fixed-width integers, so that the layout does not depend on the host's byte order
// or alignment. Callers guarantee the bytes exist.
//
// Values are read byte by byte. They are written byte by byte too, except on a little-endian
// host, where the value's own bytes are copied: the compiler then makes one plain store of each
// field, where it would otherwise assemble the fields of a record byte by byte in registers.
#ifndef VANTREL_FORMATS_CODING_H_
#define VANTREL_FORMATS_CODING_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace vantrel {

inline void EncodeFixed16(uint8_t* out, uint16_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, sizeof value);
  } else {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
  }
}

inline void EncodeFixed32(uint8_t* out, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, sizeof value);
  } else {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
  }
}

inline uint16_t DecodeFixed16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

inline uint32_t DecodeFixed32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// An IEEE single-precision value stored as a little-endian u32.
inline float DecodeFloat32(const uint8_t* in) { return std::bit_cast<float>(DecodeFixed32(in)); }

}  // namespace vantrel

#endif  // VANTREL_FORMATS_CODING_H_
