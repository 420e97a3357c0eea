#include "engine/stream/motion.h"

#include <cmath>

#include "engine/core/float_conversion.h"
#include "engine/core/job_context.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/move_length.h"
#include "formats/coding.h"
#include "formats/command_builder.h"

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

[[gnu::always_inline]] inline uint32_t MoveLength(const BitsPoint& from, const BitsPoint& to,
                                                  bool three_d) {
  return three_d ? MoveLength3D(from.X, from.Y, from.Z, to.X, to.Y, to.Z)
                 : MoveLength2D(from.X, from.Y, to.X, to.Y);
}

// The current position, read once before the append: the length and the new segment start both
// come from it, so the fields the previous move has just stored are not read back after the
// append. (The append's send sequence may run a script's interlock handler; its moves then do
// not become the segment start of this one.)
[[gnu::always_inline]] inline BitsPoint CurrentPosition(const JobContext& c) {
  return {c.CurrentX, c.CurrentY, c.CurrentZ};
}

// Moves the current position to `to`; the old one becomes the segment start.
[[gnu::always_inline]] inline void MoveCurrentPosition(JobContext& c, const BitsPoint& from,
                                                       const BitsPoint& to, bool three_d) {
  c.SegmentStartX = from.X;
  c.SegmentStartY = from.Y;
  if (three_d) c.SegmentStartZ = from.Z;
  c.CurrentX = to.X;
  c.CurrentY = to.Y;
  c.CurrentZ = to.Z;
}

// Sends the jump to `to` (all three coordinates final) unless nothing would move.
[[gnu::always_inline]] inline void EmitJump(JobContext& c, const BitsPoint& to, bool three_d) {
  BitsPoint from = CurrentPosition(c);
  bool unchanged = to.X == from.X && to.Y == from.Y && to.Z == from.Z;
  if (unchanged && !c.FirstMove) return;
  uint32_t length = MoveLength(from, to, three_d);
  if (c.FirstMove) [[unlikely]] {
    c.FirstMove = false;
    length = 0;
  }
  AppendMove(kCmdJump, to, length, static_cast<uint16_t>(c.JumpDelay));
  MoveCurrentPosition(c, from, to, three_d);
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
  BitsPoint from = CurrentPosition(c);
  uint32_t length = MoveLength(from, to, three_d);
  if (length == 0) return;
  if (c.PreviousWasMark && c.DelayPatch != nullptr) {
    EncodeFixed16(c.DelayPatch, CornerDelay(c, to.X, to.Y, length));
  }
  uint8_t* record = AppendMove(kCmdMark, to, length, static_cast<uint16_t>(c.MarkDelay));
  c.DelayPatch = record + kDelayOffset;
  MoveCurrentPosition(c, from, to, three_d);
  c.LastMarkLength = length;
  c.PreviousWasMark = true;
}

[[gnu::always_inline]] inline void EmitJump2D(JobContext& c, float x, float y) {
  BitsPoint to = ToBits2D(c, x, y);
  to.Z = c.CurrentZ;
  EmitJump(c, to, false);
}

[[gnu::always_inline]] inline void EmitMark2D(JobContext& c, float x, float y) {
  BitsPoint to = ToBits2D(c, x, y);
  to.Z = c.CurrentZ;
  EmitMark(c, to, false);
}

}  // namespace

void JumpTo2D(JobContext& c, float x, float y) { EmitJump2D(c, x, y); }

void JumpTo3D(JobContext& c, float x, float y, float z) {
  EmitJump(c, ToBits3D(c, x, y, z), true);
}

void MarkTo2D(JobContext& c, float x, float y) { EmitMark2D(c, x, y); }

void MarkTo3D(JobContext& c, float x, float y, float z) {
  EmitMark(c, ToBits3D(c, x, y, z), true);
}

void JumpAndMarkTo2D(JobContext& c, float x1, float y1, float x2, float y2) {
  EmitJump2D(c, x1, y1);
  EmitMark2D(c, x2, y2);
}

void JumpTo2D(float x, float y) { JumpTo2D(GetJobContext(), x, y); }
void JumpTo3D(float x, float y, float z) { JumpTo3D(GetJobContext(), x, y, z); }
void MarkTo2D(float x, float y) { MarkTo2D(GetJobContext(), x, y); }
void MarkTo3D(float x, float y, float z) { MarkTo3D(GetJobContext(), x, y, z); }

void MoveZ(float z) {
  JobContext& c = GetJobContext();
  int16_t bz = ToBitsZ(c, z);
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
