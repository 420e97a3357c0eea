// Byte layout of a job package and of the sections it carries. Layout and constants only: the
// package is read by package_reader.h and written by package_builder.h.
//
// A package is one block of bytes; every integer is little-endian, 32-bit unless noted, and
// every offset counts from the first byte of the package:
//
//   offset 0            magic (tested only when a package is loaded from a file)
//   offset 16           format version, which decides the layout of the job settings section
//   offset length - 8   offset D of the section directory
//   offset length - 4   not read
//   offset D            (length - D) / 16 directory entries of 16 bytes each
//
// Other header words are not read. Sections may lie anywhere; only the directory locates them.
#ifndef VANTREL_FORMATS_PACKAGE_FORMAT_H_
#define VANTREL_FORMATS_PACKAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

constexpr uint32_t kPackageMagic = 0xFC1A90B2u;
constexpr size_t kPackageVersionOffset = 16;
// The version word ends the smallest header the reader accepts.
constexpr size_t kPackageMinimumLength = kPackageVersionOffset + 4;
// The directory offset is the first word of the 8-byte trailer.
constexpr size_t kPackageTrailerSize = 8;
constexpr size_t kPackageEntrySize = 16;

// Directory entry: four u32 at these offsets.
constexpr size_t kEntryTypeOffset = 0;
constexpr size_t kEntryIdOffset = 4;  // image number for vector and raster images
constexpr size_t kEntryOffsetOffset = 8;
constexpr size_t kEntryLengthOffset = 12;

enum SectionType : uint32_t {
  kSectionJobSettings = 0,
  kSectionVectorImage = 1,
  kSectionRasterImage = 2,
  kSectionFontTable = 3,
  kSectionPrologueScript = 4,  // NUL-terminated script text
  kSectionJobScript = 5,       // NUL-terminated script text
};

// Job settings section: u32 (or f32) words; how many a version reads.
constexpr uint32_t kMaxPackageVersion = 2;
constexpr size_t kJobSettingsWordsV0 = 2;  // mode flag, units
constexpr size_t kJobSettingsWordsV1 = 4;  // + speed override flag, f32 override speed
constexpr size_t kJobSettingsWordsV2 = 9;  // + end-signal flag, park flag, f32 park x, y, z
enum JobSettingsWord : size_t {
  kSettingsModeFlag = 0,
  kSettingsUnits = 1,
  kSettingsSpeedOverride = 2,
  kSettingsOverrideSpeed = 3,  // f32, user units per second
  kSettingsEndSignal = 4,
  kSettingsParkFlag = 5,
  kSettingsParkX = 6,  // f32 x, y, z in user units
  kSettingsParkY = 7,
  kSettingsParkZ = 8,
};

// Font table section: u32 count N, then N u32 offsets of font data blocks. A font data block is a
// u32 byte count followed by that many bytes of a font file; the count lets the reader prove that
// the whole block lies inside the package before the text renderer is given a pointer to it.
constexpr size_t kFontBlockHeaderSize = 4;

// Vector image section: records that start with a u32 code. Sizes include the code.
enum VectorRecordCode : uint32_t {
  kVectorJump = 0xB000,              // f32 x, y, z
  kVectorMark = 0xB003,              // f32 x, y, z
  kVectorJumpDelay = 0xD001,         // i16 delay at 4
  kVectorMarkDelay = 0xD002,         // i16 delay at 4
  kVectorPolygonDelay = 0xD003,      // i16 delay at 4
  kVectorVariablePolygon = 0xD004,   // u32 flag (1 = on)
  kVectorJumpSpeed = 0x4101,         // u16 interval at 4; u16 step, or f32 speed when interval 0
  kVectorMarkSpeed = 0x4100,         // as kVectorJumpSpeed
  kVectorLaserOffDelay = 0x1103,     // u16 delay at 4
  kVectorLaserOnDelay = 0x2104,      // u32 delay (low 16 bits used)
  kVectorDwell = 0x3001,             // i32 duration
  kVectorPipelineDelay = 0x1120,     // u16 delay at 4
  kVectorLaserPower = 0x1102,        // u16 power at 4 (0 to 255)
  kVectorLaserPulse = 0x9116,        // u16 channel at 4, f32 kHz at 8, f32 duty percent at 12
  kVectorDigitalOut = 0x400C,        // u32 output, u32 value
  kVectorWobble = 0x1105,            // f32 thickness (user units), f32 overlap (percent)
  kVectorWobbleEnable = 0x1106,      // u32 flag (1 = on)
};
constexpr size_t kVectorMoveSize = 16;
constexpr size_t kVectorWordSize = 8;     // the delay, flag, power and dwell records
constexpr size_t kVectorSpeedSize = 12;
constexpr size_t kVectorPulseSize = 16;
constexpr size_t kVectorDigitalOutSize = 12;
constexpr size_t kVectorWobbleSize = 12;
constexpr size_t kVectorUnknownSize = 4;  // any other code is skipped one word at a time

// Raster image section: a header, then jump and line records; unknown codes skip 4 bytes.
enum RasterRecordCode : uint32_t {
  kRasterHeader = 0xD005,  // u16 mode at 4, u16 unread at 6, u32 max line size at 8, table at 12
  kRasterJump = 0xB000,    // f32 x, y, z: start of the next line
  kRasterLine = 0xD107,    // f32 x, y, z end point, u32 N at 16, N pixel bytes at 20, padding
};
constexpr size_t kRasterHeaderFixedSize = 12;
constexpr size_t kRasterJumpSize = 16;
constexpr size_t kRasterLineFixedSize = 20;
constexpr size_t kRasterTableEntries = 256;
// The sample format F sits in bits 14-15 of the header's mode word.
constexpr unsigned kRasterFormatShift = 14;
// Bytes per table entry by sample format 0 to 3.
constexpr size_t kRasterTableEntrySize[4] = {1, 1, 2, 4};

}  // namespace vantrel

#endif  // VANTREL_FORMATS_PACKAGE_FORMAT_H_
