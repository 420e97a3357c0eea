// Byte layout of the command records that the engine sends to the marking hardware.
//
// The stream is a plain sequence of records, little-endian, with no header, length or checksum
// beyond what each layout shows. Every record begins with a 16-bit operation code, and the code
// alone decides the layout and therefore the size; every size is a multiple of 4, so records stay
// 4-byte aligned. Coordinates are signed 16-bit hardware units (bits).
//
// Only the builders (command_builder.h), which write records, and command_decoder.cc, which reads
// them, use the offsets below; the one exception is the mark-delay rewrite, which patches
// kDelayOffset of a mark that is still in the command buffer (motion.cc).
#ifndef VANTREL_FORMATS_COMMAND_FORMAT_H_
#define VANTREL_FORMATS_COMMAND_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

// The record layouts.
//   A  4 bytes: 0 u16 code; 2 u16 value
//   B  8 bytes: 0 u16 code; 2 u16 value1; 4 u32 value2
//   D  8 bytes: 0 u16 code; 2 u16 value1; 4 u16 value2; 6 u16 zero
//   E 12 bytes: 0 u16 code; 2 u16 value1; 4 u32 value2; 8 u32 value3
//   F 12 bytes: 0 u16 code; 2 i16 x; 4 i16 y; 6 i16 z; 8 u16 value; 10 u16 zero
//   M 16 bytes: 0 u16 code; 2 i16 x; 4 i16 y; 6 i16 z; 8 u32 length; 12 u16 delay; 14 u16 zero
// Two records carry a payload after a fixed head:
//   WobbleShape: an A record (value = phase step) followed by 256 u16 amplitude samples.
//   RasterLine: a 20-byte head (below) followed by the line's samples.
enum class CommandLayout : uint8_t { kA, kB, kD, kE, kF, kM, kWobbleShape, kRasterLine };

constexpr size_t kLayoutASize = 4;
constexpr size_t kLayoutBSize = 8;
constexpr size_t kLayoutDSize = 8;
constexpr size_t kLayoutESize = 12;
constexpr size_t kLayoutFSize = 12;
constexpr size_t kLayoutMSize = 16;
// The largest fixed-size record; a builder's output buffer holds at least this many bytes.
constexpr size_t kMaxFixedRecordSize = 16;

constexpr size_t kWobbleSampleCount = 256;
constexpr size_t kWobbleSampleBytes = 2 * kWobbleSampleCount;

// Field offsets shared by several layouts.
constexpr size_t kCodeOffset = 0;
constexpr size_t kValueOffset = 2;       // A value, B/D/E value1
constexpr size_t kValue2Offset = 4;      // B/D/E value2
constexpr size_t kValue3Offset = 8;      // E value3
constexpr size_t kXOffset = 2;           // F, M, RasterLine
constexpr size_t kYOffset = 4;
constexpr size_t kZOffset = 6;
constexpr size_t kFValueOffset = 8;
constexpr size_t kFZeroOffset = 10;
constexpr size_t kDZeroOffset = 6;
constexpr size_t kLengthOffset = 8;      // M, RasterLine
constexpr size_t kDelayOffset = 12;      // M, RasterLine (mark delay)
constexpr size_t kMZeroOffset = 14;

// RasterLine head: code, x, y, z and length as in M; 12 u16 mark delay; 14 u16 mode word
// (bits 14-15 the sample format 0..3); 16 u32 sample size in 32-bit words; 20 the samples.
constexpr size_t kRasterModeOffset = 14;
constexpr size_t kRasterSampleWordsOffset = 16;
constexpr size_t kRasterHeadSize = 20;

// Operation codes.
constexpr uint16_t kCmdLaserSignalOn = 0x0014;            // A, value 0
constexpr uint16_t kCmdLaserSignalOff = 0x0015;           // A, value 0
constexpr uint16_t kCmdJobBegin = 0x0041;                 // A, value 0
constexpr uint16_t kCmdJobEnd = 0x0042;                   // A, value 0
constexpr uint16_t kCmdLaserPower = 0x1102;               // A, power 0-255
constexpr uint16_t kCmdLaserOffDelay = 0x1103;            // A, delay
constexpr uint16_t kCmdWobbleShape = 0x1105;              // WobbleShape, phase step
constexpr uint16_t kCmdWobbleEnable = 0x1106;             // A, 1 on / 0 off
constexpr uint16_t kCmdMotfMode = 0x1109;                 // A
constexpr uint16_t kCmdMotfDirection = 0x110B;            // A
constexpr uint16_t kCmdMotfStart = 0x110C;                // A
constexpr uint16_t kCmdJobMode = 0x1112;                  // A, 0 or 1
constexpr uint16_t kCmdJobSignal = 0x111A;                // A, 0 or 1
constexpr uint16_t kCmdLaserPipelineDelay = 0x1120;       // A, 0-4095
constexpr uint16_t kCmdRealtimeTransformEnable = 0x1129;  // A, 1 on / 0 off
constexpr uint16_t kCmdLaserOnDelay = 0x2104;             // A, i16 delay as two's complement
constexpr uint16_t kCmdDwell = 0x3001;                    // B, value1 0, value2 duration
constexpr uint16_t kCmdWait = 0x3002;                     // B, value1 0, value2 time
constexpr uint16_t kCmdMotfCalFactor = 0x310A;            // B, value2 factor x 65536
constexpr uint16_t kCmdMotfWaitForCount = 0x310D;         // B, value2 count
constexpr uint16_t kCmdAnalogOut = 0x400B;                // D, channel, value
constexpr uint16_t kCmdDigitalOut = 0x400C;               // D, output, value
constexpr uint16_t kCmdMarkSpeed = 0x4100;                // D, interval, step
constexpr uint16_t kCmdJumpSpeed = 0x4101;                // D, interval, step
constexpr uint16_t kCmdWaitForEvent = 0x5040;             // B, value1 event, value2 0
constexpr uint16_t kCmdMotfResetJump = 0x710E;            // F, x, y, z, delay
constexpr uint16_t kCmdLaserPulse = 0x9116;               // E, channel, on ticks, period ticks
constexpr uint16_t kCmdWaitForInput = 0x911F;             // E, input | trigger << 8, a3, a4
constexpr uint16_t kCmdJump = 0xB000;                     // M
constexpr uint16_t kCmdMark = 0xB003;                     // M
constexpr uint16_t kCmdRasterLine = 0xD107;               // RasterLine

}  // namespace vantrel

#endif  // VANTREL_FORMATS_COMMAND_FORMAT_H_
