// Units, calibration and the effective transform from user units to hardware bits.
//
// The effective transform is the script's matrix and translation (JobContext.M00..M11,
// TranslateX..Z) with each row scaled to bits by the units and the calibration of its axis. It is
// recomputed whenever one of those inputs changes; callers that change the script transform
// directly (the transform stack) call RecomputeTransform (job_context.h) afterwards.
//
// All arithmetic is single precision, as the controller computes it.
#ifndef VANTREL_ENGINE_STREAM_COORDINATES_H_
#define VANTREL_ENGINE_STREAM_COORDINATES_H_

#include <cstdint>

#include "engine/core/float_conversion.h"
#include "engine/core/job_context.h"

namespace vantrel {

// Stores the units (0 bits, 1 inches, 2 millimetres; any other value acts as bits) and
// recomputes the transform.
void SetUnits(uint32_t units);

// Stores the calibration in bits per millimetre and recomputes the transform.
void SetCalibration(float bits_per_mm_x, float bits_per_mm_y, float bits_per_mm_z);

// Conversions of lengths by UnitScale, the mean bits per user unit of x and y.
float UnitsToBits(float value);
float BitsToUnits(float value);

struct BitsPoint {
  int16_t X, Y, Z;
};

// The effective transform of (x, y), truncated and clipped to the 16-bit range along the line
// from the current position (CurrentX, CurrentY). Z is left 0.
BitsPoint ToBits2D(float x, float y);
inline BitsPoint ToBits2D(const JobContext& c, float x, float y);

// As ToBits2D, with z transformed by ZScale and ZOffset and clamped to the 16-bit range.
BitsPoint ToBits3D(float x, float y, float z);
BitsPoint ToBits3D(const JobContext& c, float x, float y, float z);

// z alone, transformed and clamped as in ToBits3D.
int16_t ToBitsZ(float z);
int16_t ToBitsZ(const JobContext& c, float z);

// Moves (x, y) onto the 16-bit boundary along the line from (x0, y0), which lies inside it.
void ClipToHardwareRange(int16_t x0, int16_t y0, int32_t* x, int32_t* y);

// How many moves the field changed since the last reset (the start of a job): targets moved
// onto its edge, marks cut or left out, moves to points that are not finite left out. Any
// thread may read it.
uint64_t ClippedMoves();
void ResetClippedMoves();
void CountClippedMove();

// ToBits2D for the transformed target (tx, ty) when either may lie beyond the 16-bit range;
// counts the move when it clips it.
BitsPoint TruncateAndClip(const JobContext& c, float tx, float ty);

// The effective transform of (x, y), before truncation.
inline void TransformPoint(const JobContext& c, float x, float y, float* tx, float* ty) {
  *tx = c.MatrixA * x + c.MatrixB * y + c.MatrixE;
  *ty = c.MatrixC * x + c.MatrixD * y + c.MatrixF;
}

// Strictly between -32769 and 32768 a value truncates into the 16-bit range, so there is nothing
// to saturate or clip; everything else, NaN included, is off the field.
inline bool TruncatesIntoField(float tx, float ty) {
  return tx > -32769.0f && tx < 32768.0f && ty > -32769.0f && ty < 32768.0f;
}

// Inline: every jump and mark transforms its target.
inline BitsPoint ToBits2D(const JobContext& c, float x, float y) {
  float tx, ty;
  TransformPoint(c, x, y, &tx, &ty);
  if (TruncatesIntoField(tx, ty)) [[likely]] {
    return {static_cast<int16_t>(tx), static_cast<int16_t>(ty), 0};
  }
  return TruncateAndClip(c, tx, ty);
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_COORDINATES_H_
