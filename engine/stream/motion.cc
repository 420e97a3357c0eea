#include "engine/stream/motion.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/float_conversion.h"
#include "engine/core/job_context.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/field_clip.h"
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

[[gnu::always_inline]] inline uint32_t HalvedSquaredDistance(const BitsPoint& from,
                                                             const BitsPoint& to, bool three_d) {
  return three_d ? HalvedSquaredDistance3D(from.X, from.Y, from.Z, to.X, to.Y, to.Z)
                 : HalvedSquaredDistance2D(from.X, from.Y, to.X, to.Y);
}

[[gnu::always_inline]] inline uint32_t MoveLength(const BitsPoint& from, const BitsPoint& to,
                                                  bool three_d) {
  return MoveLengthOf(HalvedSquaredDistance(from, to, three_d));
}

// The current position, read once before the append: the length and the new segment start both
// come from it, so the fields the previous move has just stored are not read back after the
// append. (The append's send sequence may run a script's interlock handler; its moves then do
// not become the segment start of this one.)
//
// Each field is loaded on its own: they are stored one by one, and a load that the compiler
// merged across two of them could not be forwarded from those stores; it would wait until they
// have reached the cache, which is most of the cost of a move.
[[gnu::always_inline]] inline int16_t LoadPositionField(const int16_t& field) {
  return *static_cast<const volatile int16_t*>(&field);
}

[[gnu::always_inline]] inline BitsPoint CurrentPosition(const JobContext& c) {
  return {LoadPositionField(c.CurrentX), LoadPositionField(c.CurrentY),
          LoadPositionField(c.CurrentZ)};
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

// Sends the mark from `from`, the current position, to `to`; a caller that has just moved there
// passes it on, so that it is not read back from the fields just stored.
[[gnu::always_inline]] inline void EmitMark(JobContext& c, const BitsPoint& from,
                                            const BitsPoint& to, bool three_d) {
  // A length of 0 is a squared distance of 0: the test need not wait for the root.
  uint32_t squared = HalvedSquaredDistance(from, to, three_d);
  if (squared == 0) return;
  uint32_t length = MoveLengthOf(squared);
  if (c.PreviousWasMark && c.DelayPatch != nullptr) {
    EncodeFixed16(c.DelayPatch, CornerDelay(c, to.X, to.Y, length));
  }
  uint8_t* record = AppendMove(kCmdMark, to, length, static_cast<uint16_t>(c.MarkDelay));
  c.DelayPatch = record + kDelayOffset;
  MoveCurrentPosition(c, from, to, three_d);
  c.LastMarkLength = length;
  c.PreviousWasMark = true;
}

// Where the design stands now, set after a move's records: their append may run a script's
// interlock handler (command_stream.h), whose own moves do not decide where this one leaves it.
[[gnu::always_inline]] inline void SetDesign(JobContext& c, bool apart, float x, float y) {
  c.DesignApart = apart;
  c.DesignX = x;
  c.DesignY = y;
}

// Off the field, out of line: the in-field path stays as short as it was.
[[gnu::noinline]] void JumpOffField(JobContext& c, float tx, float ty, int16_t z, bool three_d) {
  if (std::isfinite(tx) && std::isfinite(ty)) {
    BitsPoint to = TruncateAndClip(c, tx, ty);
    to.Z = z;
    EmitJump(c, to, three_d);
  } else {
    CountClippedMove();  // left out: there is no point to go to
  }
  SetDesign(c, true, tx, ty);
}

// A mark that ends off the field, or starts there. From inside, the target is held at the edge
// along the line from the current position, which is the design's own line. From outside, the
// design's segment is cut at both ends and its part inside, if any, is marked after a jump to
// where it enters.
[[gnu::noinline]] void MarkOffField(JobContext& c, float tx, float ty, int16_t z, bool three_d) {
  bool started_off = c.DesignApart;
  float sx = c.DesignX, sy = c.DesignY;
  if (!started_off && std::isfinite(tx) && std::isfinite(ty)) {
    BitsPoint to = TruncateAndClip(c, tx, ty);
    to.Z = z;
    EmitMark(c, CurrentPosition(c), to, three_d);
    SetDesign(c, true, tx, ty);
    return;
  }
  // A segment from a point in the field that the hardware has not reached yet (a mark there
  // marked nothing) is whole: it is marked after a jump, but not cut.
  if (!started_off || !TruncatesIntoField(sx, sy) || !TruncatesIntoField(tx, ty)) {
    CountClippedMove();
  }
  FieldSegment part;
  if (!started_off || !ClipSegmentToField(sx, sy, tx, ty, &part)) {
    SetDesign(c, true, tx, ty);
    return;
  }
  BitsPoint entry{part.x0, part.y0, c.CurrentZ};
  EmitJump(c, entry, three_d);
  EmitMark(c, entry, {part.x1, part.y1, z}, three_d);
  // Back in the field, and the hardware with it: the next move is an ordinary one. (A last
  // piece too short to mark leaves the hardware a bit short of the design.)
  SetDesign(c, !TruncatesIntoField(tx, ty) || c.CurrentX != part.x1 || c.CurrentY != part.y1, tx,
            ty);
}

template <bool kThreeD>
[[gnu::always_inline]] inline void EmitJumpTo(JobContext& c, float x, float y, int16_t z) {
  float tx, ty;
  TransformPoint(c, x, y, &tx, &ty);
  if (!TruncatesIntoField(tx, ty)) [[unlikely]] {
    JumpOffField(c, tx, ty, z, kThreeD);
    return;
  }
  EmitJump(c, {static_cast<int16_t>(tx), static_cast<int16_t>(ty), z}, kThreeD);
  c.DesignApart = false;
}

template <bool kThreeD>
[[gnu::always_inline]] inline void EmitMarkTo(JobContext& c, float x, float y, int16_t z) {
  float tx, ty;
  TransformPoint(c, x, y, &tx, &ty);
  if (!TruncatesIntoField(tx, ty) || c.DesignApart) [[unlikely]] {
    MarkOffField(c, tx, ty, z, kThreeD);
    return;
  }
  EmitMark(c, CurrentPosition(c), {static_cast<int16_t>(tx), static_cast<int16_t>(ty), z},
           kThreeD);
}

// The common line: both ends in the field, a jump to the start that is sent, a mark of some
// length under 8,192 bits or so, and room for both records before the send sequence is due.
// The records are then built at once and the position stored once, as the jump and the mark one
// after the other would leave it; the caller passes the yield point for them. False, with
// nothing done, for every other line.
//
// Both moves are computed side by side in vector registers, with the same single-precision and
// integer steps as the emitters above, so every result is theirs: lanes (x1, y1, x2, y2) are
// transformed and truncated, packed to 16 bits (in the field they fit), halved, subtracted from
// their move's start and squared and summed in one step; below 2^24 the roots are exact in
// single precision (move_length.h). Kept there, the values are not moved between the vector and
// the integer registers, whose round trips would be the larger part of the line's cost.
#if defined(__SSE2__)
// The low 32 bits of v, a position's x and y as 16-bit lanes, into the two fields: one store
// where they lie side by side, as they do in JobContext. The next move reads them back one by
// one, which a wider store forwards.
[[gnu::always_inline]] inline void StorePositionPair(int16_t* x, int16_t* y, __m128i v) {
  if (y == x + 1) {
    _mm_storeu_si32(x, v);
  } else {
    *x = static_cast<int16_t>(_mm_extract_epi16(v, 0));
    *y = static_cast<int16_t>(_mm_extract_epi16(v, 1));
  }
}

[[gnu::always_inline]] inline bool EmitPlainLine(JobContext& c, float x1, float y1, float x2,
                                                 float y2) {
  if (c.FirstMove) return false;
  // (A x + B y) + E and (C x + D y) + F for both points: the sums in the emitters' order.
  __m128 points = _mm_setr_ps(x1, y1, x2, y2);
  __m128 swapped = _mm_shuffle_ps(points, points, _MM_SHUFFLE(2, 3, 0, 1));
  __m128 own = _mm_setr_ps(c.MatrixA, c.MatrixD, c.MatrixA, c.MatrixD);
  __m128 cross = _mm_setr_ps(c.MatrixB, c.MatrixC, c.MatrixB, c.MatrixC);
  __m128 offset = _mm_setr_ps(c.MatrixE, c.MatrixF, c.MatrixE, c.MatrixF);
  __m128 transformed = _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(points, own), _mm_mul_ps(swapped, cross)), offset);
  // Truncated; beyond the 32-bit range, and NaN, the instruction gives INT32_MIN.
  __m128i bits = _mm_cvttps_epi32(transformed);
  __m128i above = _mm_srli_epi32(_mm_add_epi32(bits, _mm_set1_epi32(32768)), 16);
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(above, _mm_setzero_si128())) != 0xFFFF) return false;
  // 16-bit lanes: start x, y, end x, y, current x, y.
  __m128i current = _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadPositionField(c.CurrentX)),
                                       _mm_cvtsi32_si128(LoadPositionField(c.CurrentY)));
  __m128i words = _mm_packs_epi32(bits, current);
  // The jump is sent: its start is not the current position.
  __m128i same = _mm_cmpeq_epi32(words, _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 3, 3, 2)));
  // Halved, less the start of each move: jump (dx, dy), mark (dx, dy); squared and summed.
  __m128i halves = _mm_srai_epi16(words, 1);
  __m128i starts = _mm_shuffle_epi32(halves, _MM_SHUFFLE(3, 3, 0, 2));
  __m128i squared = _mm_madd_epi16(_mm_sub_epi16(halves, starts), _mm_sub_epi16(halves, starts));
  // Not plain: the jump stays (lane 0 of `same`), the mark has no length (lane 1 of `squared`
  // 0), or a square is too large for the single-precision root (lanes 0 and 1).
  __m128i other = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(same, _mm_setr_epi32(-1, 0, 0, 0)),
                   _mm_and_si128(_mm_cmpeq_epi32(squared, _mm_setzero_si128()),
                                 _mm_setr_epi32(0, -1, 0, 0))),
      _mm_and_si128(_mm_cmpgt_epi32(squared, _mm_set1_epi32((1 << 24) - 1)),
                    _mm_setr_epi32(-1, -1, 0, 0)));
  if (_mm_movemask_epi8(other) != 0) return false;
  uint8_t* at = GetCommandStream().AppendInPlace(2 * kLayoutMSize, kLayoutMSize);
  if (at == nullptr) return false;
  __m128i roots = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(squared)));
  __m128i lengths = _mm_add_epi32(roots, roots);  // jump, mark
  // Lanes of 32 bits: start (x, y), end (x, y).
  __m128i end_xy = _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 1, 1, 1));
  __m128i mark_length = _mm_shuffle_epi32(lengths, _MM_SHUFFLE(1, 1, 1, 1));
  int16_t z = c.CurrentZ;
  uint8_t* jump = at;
  uint8_t* mark = at + kLayoutMSize;
  EncodeFixed16(jump + kCodeOffset, kCmdJump);
  _mm_storeu_si32(jump + kXOffset, words);
  EncodeFixed16(jump + kZOffset, static_cast<uint16_t>(z));
  _mm_storeu_si32(jump + kLengthOffset, lengths);
  EncodeFixed16(jump + kDelayOffset, static_cast<uint16_t>(c.JumpDelay));
  EncodeFixed16(jump + kMZeroOffset, 0);
  EncodeFixed16(mark + kCodeOffset, kCmdMark);
  _mm_storeu_si32(mark + kXOffset, end_xy);
  EncodeFixed16(mark + kZOffset, static_cast<uint16_t>(z));
  _mm_storeu_si32(mark + kLengthOffset, mark_length);
  EncodeFixed16(mark + kDelayOffset, static_cast<uint16_t>(c.MarkDelay));
  EncodeFixed16(mark + kMZeroOffset, 0);
  StorePositionPair(&c.SegmentStartX, &c.SegmentStartY, words);
  StorePositionPair(&c.CurrentX, &c.CurrentY, end_xy);
  _mm_storeu_si32(&c.LastMarkLength, mark_length);
  c.DelayPatch = mark + kDelayOffset;
  c.PreviousWasMark = true;
  c.DesignApart = false;
  return true;
}
#else
inline bool EmitPlainLine(JobContext&, float, float, float, float) { return false; }
#endif

}  // namespace

void JumpTo2D(JobContext& c, float x, float y) { EmitJumpTo<false>(c, x, y, c.CurrentZ); }

void JumpTo3D(JobContext& c, float x, float y, float z) {
  EmitJumpTo<true>(c, x, y, ToBitsZ(c, z));
}

void MarkTo2D(JobContext& c, float x, float y) { EmitMarkTo<false>(c, x, y, c.CurrentZ); }

void MarkTo3D(JobContext& c, float x, float y, float z) {
  EmitMarkTo<true>(c, x, y, ToBitsZ(c, z));
}

namespace {

// Every other line: the jump and the mark one after the other. Out of line, so that the plain
// line saves no registers for it.
[[gnu::noinline]] void JumpAndMarkApart(JobContext& c, float x1, float y1, float x2, float y2) {
  float tx, ty;
  TransformPoint(c, x1, y1, &tx, &ty);
  if (!TruncatesIntoField(tx, ty)) [[unlikely]] {
    JumpOffField(c, tx, ty, c.CurrentZ, false);
    EmitMarkTo<false>(c, x2, y2, c.CurrentZ);
  } else {
    BitsPoint start{static_cast<int16_t>(tx), static_cast<int16_t>(ty), c.CurrentZ};
    EmitJump(c, start, false);
    c.DesignApart = false;
    // The hardware stands at the start now, whether the jump was sent or not. The end is
    // transformed after the jump's append, whose send sequence may have run a script handler.
    TransformPoint(c, x2, y2, &tx, &ty);
    if (!TruncatesIntoField(tx, ty)) [[unlikely]] {
      MarkOffField(c, tx, ty, start.Z, false);
    } else {
      EmitMark(c, start, {static_cast<int16_t>(tx), static_cast<int16_t>(ty), start.Z}, false);
    }
  }
  GetCommandStream().YieldWhileGenerating();  // image.line's own
}

}  // namespace

void JumpAndMarkTo2D(JobContext& c, float x1, float y1, float x2, float y2) {
  // Both calls last: the plain line keeps nothing across a call, and so saves no registers.
  if (!EmitPlainLine(c, x1, y1, x2, y2)) [[unlikely]] return JumpAndMarkApart(c, x1, y1, x2, y2);
  GetCommandStream().YieldWhileGenerating(3);  // the jump's, the mark's and image.line's own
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
