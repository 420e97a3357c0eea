#include "engine/stream/motion.h"

#include <cmath>

#include "engine/runtime/job_context.h"
#include "engine/stream/coding.h"
#include "engine/stream/command_builder.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/float_conversion.h"
#include "engine/stream/move_length.h"

namespace vantrel {

namespace {

// The per-vector steps below are forced inline into each public emitter: every jump and mark of
// a job passes through them, and each copy gets its 2D or 3D choice folded away.

[[gnu::always_inline]] inline uint8_t* AppendMove(uint16_t code, const BitsPoint& to,
                                                  uint32_t length, uint16_t delay) {
  return GetCommandStream().AppendBuiltRecord([&](CommandRecordBuffer* record) {
    return BuildLayoutM(record, code, to.X, to.Y, to.Z, length, delay);
  });
}

[[gnu::always_inline]] inline uint32_t MoveLength(const JobContext& c, const BitsPoint& to,
                                                  bool three_d) {
  return three_d ? MoveLength3D(c.CurrentX, c.CurrentY, c.CurrentZ, to.X, to.Y, to.Z)
                 : MoveLength2D(c.CurrentX, c.CurrentY, to.X, to.Y);
}

// Sends the jump to `to` (all three coordinates final) unless nothing would move.
[[gnu::always_inline]] inline void EmitJump(JobContext& c, const BitsPoint& to, bool three_d) {
  bool unchanged = to.X == c.CurrentX && to.Y == c.CurrentY && to.Z == c.CurrentZ;
  if (unchanged && !c.FirstMove) return;
  uint32_t length = MoveLength(c, to, three_d);
  if (c.FirstMove) [[unlikely]] {
    c.FirstMove = false;
    length = 0;
  }
  c.SegmentStartX = c.CurrentX;
  c.SegmentStartY = c.CurrentY;
  if (three_d) c.SegmentStartZ = c.CurrentZ;
  AppendMove(kCmdJump, to, length, static_cast<uint16_t>(c.JumpDelay));
  c.CurrentX = to.X;
  c.CurrentY = to.Y;
  c.CurrentZ = to.Z;
  c.PreviousWasMark = false;
}

// The delay for the corner at the current position between the previous mark and the next one
// towards (x, y) of `length` bits.
uint16_t CornerDelay(const JobContext& c, int16_t x, int16_t y, uint32_t length) {
  float lengths = static_cast<float>(c.LastMarkLength * length);
  if (!c.VariablePolygonDelay || lengths == 0) return c.PolygonDelay;
  int16_t pdx = static_cast<int16_t>(c.CurrentX - c.SegmentStartX);
  int16_t pdy = static_cast<int16_t>(c.CurrentY - c.SegmentStartY);
  int16_t ndx = static_cast<int16_t>(x - c.CurrentX);
  int16_t ndy = static_cast<int16_t>(y - c.CurrentY);
  int64_t dot = int64_t{ndx} * pdx + int64_t{ndy} * pdy;
  float cosine = static_cast<float>(dot) / lengths;
  double delay = c.PolygonDelay * std::fabs(1.0 - static_cast<double>(cosine));
  return static_cast<uint16_t>(TruncateToInt32(delay));
}

[[gnu::always_inline]] inline void EmitMark(JobContext& c, const BitsPoint& to, bool three_d) {
  uint32_t length = MoveLength(c, to, three_d);
  if (length == 0) return;
  if (c.PreviousWasMark && c.DelayPatch != nullptr) {
    EncodeFixed16(c.DelayPatch, CornerDelay(c, to.X, to.Y, length));
  }
  uint8_t* record = AppendMove(kCmdMark, to, length, static_cast<uint16_t>(c.MarkDelay));
  c.DelayPatch = record + kDelayOffset;
  c.SegmentStartX = c.CurrentX;
  c.SegmentStartY = c.CurrentY;
  if (three_d) c.SegmentStartZ = c.CurrentZ;
  c.CurrentX = to.X;
  c.CurrentY = to.Y;
  c.CurrentZ = to.Z;
  c.LastMarkLength = length;
  c.PreviousWasMark = true;
}

}  // namespace

void JumpTo2D(float x, float y) {
  JobContext& c = GetJobContext();
  BitsPoint to = ToBits2D(c, x, y);
  to.Z = c.CurrentZ;
  EmitJump(c, to, false);
}

void JumpTo3D(float x, float y, float z) {
  JobContext& c = GetJobContext();
  EmitJump(c, ToBits3D(x, y, z), true);
}

void MarkTo2D(float x, float y) {
  JobContext& c = GetJobContext();
  BitsPoint to = ToBits2D(c, x, y);
  to.Z = c.CurrentZ;
  EmitMark(c, to, false);
}

void MarkTo3D(float x, float y, float z) {
  JobContext& c = GetJobContext();
  EmitMark(c, ToBits3D(x, y, z), true);
}

void MoveZ(float z) {
  JobContext& c = GetJobContext();
  int16_t bz = ToBitsZ(z);
  if (bz == c.CurrentZ) return;
  AppendMove(kCmdJump, {c.CurrentX, c.CurrentY, bz}, 0, static_cast<uint16_t>(c.JumpDelay));
  c.SegmentStartZ = c.CurrentZ;
  c.CurrentZ = bz;
  c.PreviousWasMark = false;
}

void SetJumpDelay(int16_t delay) { GetJobContext().JumpDelay = delay; }
void SetMarkDelay(int16_t delay) { GetJobContext().MarkDelay = delay; }
void SetPolygonDelay(uint16_t delay) { GetJobContext().PolygonDelay = delay; }
void SetVariablePolygonDelay(bool enabled) { GetJobContext().VariablePolygonDelay = enabled; }

}  // namespace vantrel
