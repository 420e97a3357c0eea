/*
 * Plays a vector image section, a byte sequence of records that each open with a 32-bit code, by
 * turning the records one after another into moves, delay and speed settings, and laser commands.
 * The whole section is walked once to prove that the records fit, and then walked again to play
 * them; both walks take their step from the same size function, so the second needs no bounds
 * checks of its own. Settings reach the hardware either through the shared setters or as records
 * appended directly to the command stream. They act in stream order, so a speed or delay record
 * has to precede the moves it is meant for.
 */
#include "engine/geometry/vector_image_player.h"

#include <cstdio>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/script_conventions.h"
#include "engine/core/speed_table.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/laser_timing.h"
#include "engine/stream/motion.h"
#include "formats/coding.h"
#include "formats/command_builder.h"
#include "formats/package_format.h"
#include "lua.hpp"
#include "platform/ticks.h"

// Nothing below keeps an object with a destructor in its frame: every emitter may unwind with
// longjmp (a stop raised at the send sequence's pause point or by the hook trigger).

namespace vantrel {

namespace {

constexpr size_t kErrorCapacity = 160;
// Field offsets inside a record, after its u32 code.
constexpr size_t kField1 = 4;
constexpr size_t kField2 = 8;
constexpr size_t kField3 = 12;

// Sizes count the code word as well as the fields. A new record code needs a case here and in
// PlayRecord: left to the default, its fields would be walked as if they were record codes.
size_t RecordSize(uint32_t code) {
  switch (code) {
    case kVectorJump:
    case kVectorMark:
      return kVectorMoveSize;
    case kVectorJumpDelay:
    case kVectorMarkDelay:
    case kVectorPolygonDelay:
    case kVectorVariablePolygon:
    case kVectorLaserOffDelay:
    case kVectorLaserOnDelay:
    case kVectorDwell:
    case kVectorPipelineDelay:
    case kVectorLaserPower:
    case kVectorWobbleEnable:
      return kVectorWordSize;
    case kVectorJumpSpeed:
    case kVectorMarkSpeed:
      return kVectorSpeedSize;
    case kVectorLaserPulse:
      return kVectorPulseSize;
    case kVectorDigitalOut:
      return kVectorDigitalOutSize;
    case kVectorWobble:
      return kVectorWobbleSize;
    default:
      return kVectorUnknownSize;
  }
}

// Sends the value without touching the job context; a caller whose setting is also read from there
// must store it itself, as the laser-on delay case does.
void AppendLayoutA(uint16_t code, uint16_t value) {
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(record, BuildLayoutA(&record, code, value));
}

// The speed records: a hardware pair, or with a zero interval a speed in user units per second.
bool HasPair(const uint8_t* r) { return DecodeFixed16(r + kField1) != 0; }
// Valid only when HasPair is true: the step occupies the same offset where a record with a zero
// interval keeps its float speed.
SpeedPair Pair(const uint8_t* r) {
  return {DecodeFixed16(r + kField1), DecodeFixed16(r + kField2)};
}
// User units per second become bits per second, then bits per microsecond: 2,000,000 bits per
// second gives 2.
float BitsPerMicrosecond(const uint8_t* r) {
  return UnitsToBits(DecodeFloat32(r + kField2)) * 0.000001f;
}

void PlayJumpSpeed(const uint8_t* r) {
  // A hardware pair gets past this branch only while no override is in force; a speed in user
  // units always takes it, because it still has to be converted.
  if (GetJobContext().SpeedOverride || !HasPair(r)) {
    // The override speed replaces whatever the record gives.
    SetJumpSpeedBitsPerMicrosecond(HasPair(r) ? 0.0f : BitsPerMicrosecond(r));
    return;
  }
  SpeedPair pair = Pair(r);
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(
      record, BuildLayoutD(&record, kCmdJumpSpeed, pair.Interval, pair.Step));
}

void PlayMarkSpeed(const uint8_t* r) {
  if (HasPair(r)) {
    SpeedPair pair = Pair(r);
    SetMarkSpeedPair(pair.Interval, pair.Step);
  } else {
    SetMarkSpeedBitsPerMicrosecond(BitsPerMicrosecond(r));
  }
}

// The period follows the record's frequency; only the named channel's on-time is sent.
void PlayLaserPulse(const uint8_t* r) {
  JobContext& c = GetJobContext();
  uint16_t channel = DecodeFixed16(r + kField1);
  float kilohertz = DecodeFloat32(r + kField2);
  float duty = DecodeFloat32(r + kField3);
  // One million over kilohertz is the period in nanoseconds, and the added 0.5 makes the
  // truncation round to nearest. At 20 kHz the period is 50000 ns, which a LaserTick of 50 would
  // turn into 1000 ticks.
  float ticks = 1000000.0f / kilohertz / static_cast<float>(c.LaserTick) + 0.5f;
  // Stored before the channel is examined, so all three branches below run with the new period in
  // the context.
  c.PulsePeriod = static_cast<uint32_t>(TruncateToInt32(ticks));
  // The fraction is dropped, not rounded: a duty of 37.9 becomes 37.
  uint8_t percent = static_cast<uint8_t>(TruncateToInt32(duty));
  if (channel == 1) {
    SetDutyCycle1(percent);
  } else if (channel == 2) {
    SetDutyCycle2(percent);
  } else {
    CommandRecordBuffer record;
    GetCommandStream().AppendRecord(
        record, BuildLayoutE(&record, kCmdLaserPulse, channel, 0, c.PulsePeriod));
  }
}

void PlayWobble(const uint8_t* r) {
  // The thickness is scaled from user units to bits and narrowed to 16 bits once, so both setters
  // below receive the same value.
  int16_t bits = static_cast<int16_t>(TruncateToInt32(UnitsToBits(DecodeFloat32(r + kField1))));
  int32_t overlap = TruncateToInt32(DecodeFloat32(r + kField2));
  SetWobbleThickness(bits);
  SetWobble(bits, overlap);
}

void PlayRecord(uint32_t code, const uint8_t* r) {
  auto f32 = [r](size_t at) { return DecodeFloat32(r + at); };
  auto u16 = [r](size_t at) { return DecodeFixed16(r + at); };
  auto u32 = [r](size_t at) { return DecodeFixed32(r + at); };
  CommandRecordBuffer record;
  switch (code) {
    case kVectorJump: JumpTo3D(f32(kField1), f32(kField2), f32(kField3)); break;
    case kVectorMark: MarkTo3D(f32(kField1), f32(kField2), f32(kField3)); break;
    // The 16 bits are reinterpreted as signed, so 0xFFFF arrives as -1.
    case kVectorJumpDelay: SetJumpDelay(static_cast<int16_t>(u16(kField1))); break;
    case kVectorMarkDelay: SetMarkDelay(static_cast<int16_t>(u16(kField1))); break;
    case kVectorPolygonDelay: SetPolygonDelay(u16(kField1)); break;
    // Only the value 1 switches this on; any other, 2 included, switches it off.
    case kVectorVariablePolygon: SetVariablePolygonDelay(u32(kField1) == 1); break;
    case kVectorJumpSpeed: PlayJumpSpeed(r); break;
    case kVectorMarkSpeed: PlayMarkSpeed(r); break;
    case kVectorLaserOffDelay: AppendLayoutA(kCmdLaserOffDelay, u16(kField1)); break;
    case kVectorLaserOnDelay: {
      uint16_t delay = static_cast<uint16_t>(u32(kField1));
      // The context keeps the delay as signed while the record carries the same 16 bits unsigned.
      // The raster player subtracts this stored value from the line time in its format 0, so
      // sending without storing would leave its pixel period based on the old delay.
      GetJobContext().LaserOnDelay = static_cast<int16_t>(delay);
      AppendLayoutA(kCmdLaserOnDelay, delay);
      break;
    }
    case kVectorDwell:
      if (!HardwareAtDesign(GetJobContext())) break;  // no dot at the field's edge
      GetCommandStream().AppendRecord(record, BuildLayoutB(&record, kCmdDwell, 0, u32(kField1)));
      break;
    case kVectorPipelineDelay: AppendLayoutA(kCmdLaserPipelineDelay, u16(kField1)); break;
    case kVectorLaserPower: AppendLayoutA(kCmdLaserPower, u16(kField1)); break;
    case kVectorLaserPulse: PlayLaserPulse(r); break;
    case kVectorDigitalOut:
      GetCommandStream().AppendRecord(
          record, BuildLayoutD(&record, kCmdDigitalOut, static_cast<uint16_t>(u32(kField1)),
                               static_cast<uint16_t>(u32(kField2))));
      break;
    case kVectorWobble: PlayWobble(r); break;
    case kVectorWobbleEnable: SetWobbleEnabled(u32(kField1) == 1); break;
    default: break;  // skipped one word at a time
  }
}

}  // namespace

// An empty section passes. Comparing each size with the bytes left, instead of adding it to the
// offset first, keeps the test free of overflow. In an 11-byte section whose records end at offset
// 8, the 3 remaining bytes cannot hold a code and the check fails.
bool CheckVectorImage(const uint8_t* data, size_t length, char* error, size_t capacity) {
  size_t at = 0;
  while (at < length) {
    size_t left = length - at;
    if (left < 4) {
      std::snprintf(error, capacity, "%zu byte(s) at offset %zu hold no whole record code", left,
                    at);
      return false;
    }
    uint32_t code = DecodeFixed32(data + at);
    size_t size = RecordSize(code);
    if (size > left) {
      std::snprintf(error, capacity,
                    "record 0x%04X at offset %zu needs %zu bytes, %zu are left", code, at, size,
                    left);
      return false;
    }
    at += size;
  }
  return true;
}

void PlayVectorImage(lua_State* L, uint32_t image_id, const uint8_t* data, size_t length) {
  char problem[kErrorCapacity];
  if (!CheckVectorImage(data, length, problem, sizeof problem)) {
    // The fixed text and a ten-digit id take 36 characters, so the extra 48 bytes hold them in
    // front of the longest problem text.
    char message[kErrorCapacity + 48];
    std::snprintf(message, sizeof message, "Vector image %u is damaged: %s", image_id, problem);
    RaiseScriptError(L, message);
  }
  for (size_t at = 0; at < length;) {
    // Pause and stop requests are handled before every record, so a long section stays responsive;
    // a stop may unwind from here, leaving the remaining records unplayed.
    ActOnControlRequests(L);
    uint32_t code = DecodeFixed32(data + at);
    PlayRecord(code, data + at);
    at += RecordSize(code);
  }
  YieldProcessor();
}

}  // namespace vantrel
