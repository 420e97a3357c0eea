// Byte layout of a static vector image file: marking records in inches that a script loads with
// io.preloadvectorimage and replays as often as it likes. Layout and constants only: the file is
// read by static_vector_image.h.
//
// Every value is a little-endian 32-bit word:
//
//   offset 0         magic
//   offset 4         not read
//   offset 8         scramble key K
//   offset 12        L, the byte length of the block that follows (scrambled from here on)
//   offset 16        L bytes, not read
//   offset 16 + L    records, up to size - 4
//   offset size - 4  one word, not read (stored plain)
//
// Scrambling: of the W whole words of the file, words 3 to W - 2 are stored XORed with K; words
// 0, 1, 2 and W - 1 are plain. A file of fewer than 5 words has nothing scrambled.
//
// Each record starts with its u32 code. Coordinates and lengths are f32 inches, angles f32
// radians. A repeat count (kSviRepeatCount) applies to the dot, line, arc and polyline records
// that follow it in the same replay.
#ifndef VANTREL_FORMATS_STATIC_VECTOR_IMAGE_FORMAT_H_
#define VANTREL_FORMATS_STATIC_VECTOR_IMAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

constexpr uint32_t kSviMagic = 0xFFEFA41Au;
constexpr size_t kSviKeyOffset = 8;
constexpr size_t kSviBlockLengthOffset = 12;
constexpr size_t kSviHeaderSize = 16;  // also the smallest file
constexpr size_t kSviTrailerSize = 4;
constexpr size_t kSviFirstScrambledWord = 3;
constexpr size_t kSviWordSize = 4;

enum SviRecordCode : uint32_t {
  kSviMarkSpeed = 0x801,       // f32 inches per second
  kSviJumpSpeed = 0x802,       // f32 inches per second
  kSviJumpDelay = 0x803,       // i16 delay in the low half of the word
  kSviMarkDelay = 0x804,       // i16
  kSviPolygonDelay = 0x805,    // i16
  kSviPipelineDelay = 0x806,   // u16
  kSviLaserOffDelay = 0x807,   // u16
  kSviLaserOnDelay = 0x808,    // i16
  kSviFrequency = 0x809,       // f32 kilohertz
  kSviDutyCycle1 = 0x80A,      // f32 percent
  kSviRepeatCount = 0x80B,     // u32, compared as signed: 0 or negative repeats nothing
  kSviLaserPower = 0x80C,      // f32 percent
  kSviLaserDigital = 0x80D,    // u16 value for the laser digital port
  kSviWobbleThickness = 0x80E, // f32 bits; 0 switches the wobble off
  kSviWobbleOverlap = 0x80F,   // f32 percent
  kSviDutyCycle2 = 0x810,      // f32 percent
  kSviDot = 0x1001,            // f32 x, y, z, duration
  kSviLine = 0x1C01,           // f32 x1, y1, z1, x2, y2, z2
  kSviArc = 0x1C02,            // f32 cx, cy, z, radius, start, sweep
  kSviPolyline = 0xFF01,       // i32 N, i32 closed (1), then N points of f32 x, y, z
};
// Record sizes, the code included.
constexpr size_t kSviSettingSize = 8;  // every code from 0x801 to 0x810
constexpr size_t kSviDotSize = 20;
constexpr size_t kSviLineSize = 28;
constexpr size_t kSviArcSize = 28;
constexpr size_t kSviPolylineFixedSize = 12;
constexpr size_t kSviPointSize = 12;
constexpr size_t kSviUnknownSize = 4;  // any other code is skipped one word at a time

// The output number of the laser digital port in CmdDigitalOut.
constexpr uint16_t kSviLaserDigitalOutput = 102;

}  // namespace vantrel

#endif  // VANTREL_FORMATS_STATIC_VECTOR_IMAGE_FORMAT_H_
