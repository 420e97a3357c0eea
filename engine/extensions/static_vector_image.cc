#include "engine/extensions/static_vector_image.h"

#include <cstdio>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/geometry/image_library.h"
#include "engine/geometry/transform.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/laser_timing.h"
#include "engine/stream/motion.h"
#include "formats/coding.h"
#include "formats/command_builder.h"
#include "formats/static_vector_image_format.h"
#include "lua.hpp"

// Nothing below keeps an object with a destructor in its frame: every emitter may unwind with
// longjmp (a stop raised by the hook trigger or at the send sequence's pause point).

namespace vantrel {
namespace {

// Field offsets inside a record, after its u32 code.
constexpr size_t kField1 = 4;
constexpr size_t kField2 = 8;
constexpr size_t kField3 = 12;
constexpr size_t kField4 = 16;
constexpr size_t kField5 = 20;
constexpr size_t kField6 = 24;

struct RecordArea {
  size_t begin;
  size_t end;
};

// The size of the record at `record`, of which `left` bytes lie inside the area; 0 when it does
// not fit (a polyline's size depends on its point count, which must then be readable).
size_t RecordSize(const uint8_t* record, size_t left) {
  if (left < kSviWordSize) return 0;
  uint32_t code = DecodeFixed32(record);
  size_t size = kSviUnknownSize;
  if (code >= kSviMarkSpeed && code <= kSviDutyCycle2) {
    size = kSviSettingSize;
  } else if (code == kSviDot) {
    size = kSviDotSize;
  } else if (code == kSviLine) {
    size = kSviLineSize;
  } else if (code == kSviArc) {
    size = kSviArcSize;
  } else if (code == kSviPolyline) {
    if (left < kSviPolylineFixedSize) return 0;
    auto count = static_cast<int32_t>(DecodeFixed32(record + kField1));
    if (count < 0) return 0;
    size = kSviPolylineFixedSize + static_cast<size_t>(count) * kSviPointSize;
  }
  return size <= left ? size : 0;
}

// Where the records lie, or false with the problem described.
bool FindRecordArea(const uint8_t* data, size_t size, RecordArea* area, char* problem,
                    size_t capacity) {
  uint32_t block = DecodeFixed32(data + kSviBlockLengthOffset);
  if (static_cast<int32_t>(block) < 0 || block > size - kSviHeaderSize) {
    std::snprintf(problem, capacity, "the block length %d runs outside the file of %zu bytes",
                  static_cast<int32_t>(block), size);
    return false;
  }
  area->begin = kSviHeaderSize + block;
  area->end = size - kSviTrailerSize;
  return true;
}

void AppendLayoutA(uint16_t code, uint16_t value) {
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(record, BuildLayoutA(&record, code, value));
}

float BitsPerMicrosecond(float inches_per_second) {
  return UnitsToBits(inches_per_second) * 0.000001f;
}

// The records of fixed size that change a setting.
void PlaySetting(uint32_t code, const uint8_t* r, int32_t* repeat) {
  float f = DecodeFloat32(r + kField1);
  uint16_t low = DecodeFixed16(r + kField1);
  switch (code) {
    case kSviMarkSpeed: SetMarkSpeedBitsPerMicrosecond(BitsPerMicrosecond(f)); break;
    case kSviJumpSpeed: SetJumpSpeedBitsPerMicrosecond(BitsPerMicrosecond(f)); break;
    case kSviJumpDelay: SetJumpDelay(static_cast<int16_t>(low)); break;
    case kSviMarkDelay: SetMarkDelay(static_cast<int16_t>(low)); break;
    case kSviPolygonDelay: SetPolygonDelay(low); break;
    case kSviPipelineDelay: AppendLayoutA(kCmdLaserPipelineDelay, low); break;
    case kSviLaserOffDelay: AppendLayoutA(kCmdLaserOffDelay, low); break;
    case kSviLaserOnDelay:
      GetJobContext().LaserOnDelay = static_cast<int16_t>(low);
      AppendLayoutA(kCmdLaserOnDelay, low);
      break;
    case kSviFrequency: SetFrequency(1000000.0f / f); break;
    case kSviDutyCycle1: SetDutyCycle1(static_cast<uint8_t>(TruncateToUint32(f))); break;
    case kSviRepeatCount: *repeat = static_cast<int32_t>(DecodeFixed32(r + kField1)); break;
    case kSviLaserPower:
      AppendLayoutA(kCmdLaserPower, static_cast<uint16_t>(TruncateToInt32(f * 2.55f)));
      break;
    case kSviLaserDigital: {
      CommandRecordBuffer record;
      GetCommandStream().AppendRecord(
          record, BuildLayoutD(&record, kCmdDigitalOut, kSviLaserDigitalOutput, low));
      break;
    }
    case kSviWobbleThickness:
      SetWobbleEnabled(f != 0.0f);
      SetWobbleThickness(static_cast<int16_t>(TruncateToInt32(f)));
      break;
    case kSviWobbleOverlap: SetWobbleOverlap(TruncateToInt32(f)); break;
    case kSviDutyCycle2: SetDutyCycle2(static_cast<uint8_t>(TruncateToUint32(f))); break;
    default: break;
  }
}

void PlayPolyline(JobContext& c, const uint8_t* r) {
  auto count = static_cast<int32_t>(DecodeFixed32(r + kField1));
  bool closed = DecodeFixed32(r + kField2) == 1;
  const uint8_t* points = r + kSviPolylineFixedSize;
  auto at = [points](int32_t i, size_t field) {
    return DecodeFloat32(points + static_cast<size_t>(i) * kSviPointSize + field);
  };
  JumpTo3D(c, at(0, 0), at(0, 4), at(0, 8));
  for (int32_t i = 1; i < count; ++i) {
    // A stop ends a long polyline where it is; the replay raises at its next record.
    if (StopIsRequested()) return;
    MarkTo3D(c, at(i, 0), at(i, 4), at(i, 8));
  }
  if (closed) MarkTo3D(c, at(0, 0), at(0, 4), at(0, 8));
}

// One pass of a shape record.
void PlayShapeOnce(uint32_t code, const uint8_t* r) {
  auto f32 = [r](size_t at) { return DecodeFloat32(r + at); };
  JobContext& c = GetJobContext();
  switch (code) {
    case kSviDot: {
      JumpTo3D(c, f32(kField1), f32(kField2), f32(kField3));
      if (!HardwareAtDesign(c)) break;  // no dot at the field's edge
      CommandRecordBuffer dwell;
      GetCommandStream().AppendRecord(
          dwell, BuildLayoutB(&dwell, kCmdDwell, 0, TruncateToUint32(f32(kField4))));
      break;
    }
    case kSviLine:
      JumpTo3D(c, f32(kField1), f32(kField2), f32(kField3));
      MarkTo3D(c, f32(kField4), f32(kField5), f32(kField6));
      break;
    case kSviArc:
      MarkArc3D(f32(kField1), f32(kField2), f32(kField3), f32(kField4), f32(kField5),
                f32(kField6));
      break;
    case kSviPolyline: PlayPolyline(c, r); break;
    default: break;
  }
}

bool IsShape(uint32_t code, const uint8_t* r) {
  if (code == kSviPolyline) return static_cast<int32_t>(DecodeFixed32(r + kField1)) > 1;
  return code == kSviDot || code == kSviLine || code == kSviArc;
}

// The record at r: a setting, or a shape drawn repeat times. A line repeated marks the same line
// again, as the other shapes do.
void PlayRecord(lua_State* L, const uint8_t* r, int32_t* repeat) {
  uint32_t code = DecodeFixed32(r);
  if (!IsShape(code, r)) {
    PlaySetting(code, r, repeat);
    return;
  }
  for (int32_t pass = 0; pass < *repeat; ++pass) {
    // A stop acts between passes too: a large count would otherwise hold the job long after it.
    if (pass > 0) ActOnControlRequests(L);
    PlayShapeOnce(code, r);
  }
}

struct Replay {
  const uint8_t* data;
  RecordArea area;
};

int ReplayProtected(lua_State* L) {
  const auto* replay = static_cast<const Replay*>(lua_touserdata(L, 1));
  int32_t repeat = 1;
  for (size_t at = replay->area.begin; at < replay->area.end;) {
    ActOnControlRequests(L);
    const uint8_t* record = replay->data + at;
    PlayRecord(L, record, &repeat);
    at += RecordSize(record, replay->area.end - at);
  }
  return 0;
}

}  // namespace

void UnscrambleStaticVectorImage(uint8_t* data, size_t size) {
  size_t words = size / kSviWordSize;
  if (words < 5) return;
  uint32_t key = DecodeFixed32(data + kSviKeyOffset);
  for (size_t i = kSviFirstScrambledWord; i + 1 < words; ++i) {
    uint8_t* word = data + i * kSviWordSize;
    EncodeFixed32(word, DecodeFixed32(word) ^ key);
  }
}

SviCheck CheckStaticVectorImage(const uint8_t* data, size_t size, char* problem,
                                size_t capacity) {
  if (size < kSviHeaderSize || DecodeFixed32(data) != kSviMagic) return SviCheck::kNotAnImage;
  RecordArea area;
  if (!FindRecordArea(data, size, &area, problem, capacity)) return SviCheck::kDamaged;
  for (size_t at = area.begin; at < area.end;) {
    size_t record_size = RecordSize(data + at, area.end - at);
    if (record_size == 0) {
      std::snprintf(problem, capacity, "the record at offset %zu runs past the records' end at %zu",
                    at, area.end);
      return SviCheck::kDamaged;
    }
    at += record_size;
  }
  return SviCheck::kValid;
}

void ReplayStaticVectorImage(lua_State* L, const uint8_t* data, size_t size) {
  Replay replay{data, {0, 0}};
  char unused[8];
  // The caller checked the file; a file that fails here plays nothing.
  if (CheckStaticVectorImage(data, size, unused, sizeof unused) != SviCheck::kValid ||
      !FindRecordArea(data, size, &replay.area, unused, sizeof unused)) {
    return;
  }
  PushState();
  SetUnits(kUnitsInches);
  // The replay runs protected so that the saved transform comes back whatever the script does
  // with an error raised inside it; the error is raised again once it is back.
  int status = lua_cpcall(L, ReplayProtected, &replay);
  PopState();
  if (status != 0) lua_error(L);
}

}  // namespace vantrel
