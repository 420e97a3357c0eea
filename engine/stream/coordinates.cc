/*
 * Turns user coordinates into 16-bit hardware positions and counts the moves whose target had to
 * be brought back into range. The setters store their input in the JobContext first and then
 * recompute the transform that later conversions read. A target that the inline ToBits2D cannot
 * simply truncate comes to TruncateAndClip, which slides it along the line from the current
 * position. Z takes no part in that line: it is clamped on its own and not counted.
 */
#include "engine/stream/coordinates.h"

#include <atomic>
#include <cmath>

#include "engine/core/float_conversion.h"

namespace vantrel {

namespace {

// Relaxed order is enough throughout: the count stands alone and publishes no other data.
std::atomic<uint64_t> clipped_moves{0};

enum OutCode : uint32_t { kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8 };

uint32_t ComputeOutCode(int32_t x, int32_t y) {
  uint32_t code = 0;
  if (x < -32768) code |= kLeft;
  if (x > 32767) code |= kRight;
  if (y > 32767) code |= kAbove;
  if (y < -32768) code |= kBelow;
  return code;
}

// The coordinate along the line from (a0, b0) through (a, b) where the other coordinate reaches
// `bound`: (b - b0) * (bound - a0) / (a - a0) + b0, in single precision.
int32_t Intercept(int32_t a, int32_t b, int32_t a0, int32_t b0, int32_t bound) {
  // Widened before subtracting, since b may be near the int32 limit: 2147483647 - (-1) does not
  // fit in 32 bits.
  float db = static_cast<float>(static_cast<int64_t>(b) - b0);
  float span = static_cast<float>(bound - a0);
  // Not zero, provided the anchor is in range: a lies beyond the bound and a0 does not.
  float da = static_cast<float>(static_cast<int64_t>(a) - a0);
  return TruncateToInt32(db * span / da + static_cast<float>(b0));
}

int16_t ClampZ(int32_t z) {
  if (z >= 32768) return 32767;
  if (z < -32767) return -32768;
  return static_cast<int16_t>(z);
}

}  // namespace

void SetUnits(uint32_t units) {
  JobContext& c = GetJobContext();
  c.Units = units;
  RecomputeTransform(c);
}

void SetCalibration(float bits_per_mm_x, float bits_per_mm_y, float bits_per_mm_z) {
  JobContext& c = GetJobContext();
  c.BitsPerMmX = bits_per_mm_x;
  c.BitsPerMmY = bits_per_mm_y;
  c.BitsPerMmZ = bits_per_mm_z;
  RecomputeTransform(c);
}

float UnitsToBits(float value) { return value * GetJobContext().UnitScale; }

float BitsToUnits(float value) { return value / GetJobContext().UnitScale; }

void ClipToHardwareRange(int16_t x0, int16_t y0, int32_t* x, int32_t* y) {
  // Each step puts one coordinate on its bound and moves the other toward the anchor, so two
  // steps suffice; the limit only guards against a rounding surprise.
  for (int steps = 0; steps < 4; ++steps) {
    uint32_t code = ComputeOutCode(*x, *y);
    if (code == 0) return;
    // Isolates the lowest set bit, so x is settled before y. From (0, 0) to (50000, 60000) the
    // code is 6 and the bit 2: the point becomes (32767, 39320). The next pass sees code 4 and
    // gives (27306, 32767).
    uint32_t bit = code & (~code + 1);
    // Both old values are kept because the first assignment below overwrites one that Intercept
    // still needs.
    int32_t old_x = *x, old_y = *y;
    switch (bit) {
      case kLeft:
        *x = -32768;
        *y = Intercept(old_x, old_y, x0, y0, -32768);
        break;
      case kRight:
        *x = 32767;
        *y = Intercept(old_x, old_y, x0, y0, 32767);
        break;
      case kAbove:
        *y = 32767;
        *x = Intercept(old_y, old_x, y0, x0, 32767);
        break;
      default:
        *y = -32768;
        *x = Intercept(old_y, old_x, y0, x0, -32768);
        break;
    }
  }
  // Ensures that the caller's casts to int16_t lose nothing, even if the loop ran out of steps.
  if (*x < -32768) *x = -32768;
  if (*x > 32767) *x = 32767;
  if (*y < -32768) *y = -32768;
  if (*y > 32767) *y = 32767;
}

BitsPoint TruncateAndClip(const JobContext& c, float tx, float ty) {
  int32_t bx = TruncateToInt32(tx);
  int32_t by = TruncateToInt32(ty);
  if (bx < -32768 || bx > 32767 || by < -32768 || by > 32767) {
    // The anchor is the position before this move, so CurrentX and CurrentY must not yet hold the
    // new target.
    ClipToHardwareRange(c.CurrentX, c.CurrentY, &bx, &by);
    CountClippedMove();
  }
  return {static_cast<int16_t>(bx), static_cast<int16_t>(by), 0};
}

uint64_t ClippedMoves() { return clipped_moves.load(std::memory_order_relaxed); }

void ResetClippedMoves() { clipped_moves.store(0, std::memory_order_relaxed); }

void CountClippedMove() { clipped_moves.fetch_add(1, std::memory_order_relaxed); }

BitsPoint ToBits2D(float x, float y) { return ToBits2D(GetJobContext(), x, y); }

int16_t ToBitsZ(const JobContext& c, float z) {
  return ClampZ(TruncateToInt32(c.ZScale * z + c.ZOffset));
}

int16_t ToBitsZ(float z) { return ToBitsZ(GetJobContext(), z); }

BitsPoint ToBits3D(const JobContext& c, float x, float y, float z) {
  BitsPoint p = ToBits2D(c, x, y);
  p.Z = ToBitsZ(c, z);
  return p;
}

BitsPoint ToBits3D(float x, float y, float z) { return ToBits3D(GetJobContext(), x, y, z); }

}  // namespace vantrel
