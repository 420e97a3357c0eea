/*
 * Decodes register words and realtime terms into two affine transforms and a Z offset, and rounds
 * coordinates to signed 16-bit values.
 */
#include "driver/hardware_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace krxsim {
namespace {

// The matrix of four single-precision bit patterns; all zero is the power-on identity.
void SetMatrix(Affine2D* t, uint32_t m00, uint32_t m01, uint32_t m10, uint32_t m11) {
  // Leaves the terms t already holds. Once one word is nonzero, all four are taken and a zero word
  // means 0.
  if ((m00 | m01 | m10 | m11) == 0) return;
  auto term = [](uint32_t bits) {
    double value = std::bit_cast<float>(bits);
    return std::isfinite(value) ? value : 0.0;
  };
  t->m00 = term(m00);
  t->m01 = term(m01);
  t->m10 = term(m10);
  t->m11 = term(m11);
}

// Only the low 16 bits count, as two's complement: 0xFFFE gives -2.
double SignedOffset(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

}  // namespace

bool Affine2D::IsIdentity() const {
  return m00 == 1 && m01 == 0 && m10 == 0 && m11 == 1 && dx == 0 && dy == 0;
}

void Affine2D::Apply(double* x, double* y) const {
  // Both results are computed before either is stored, because ty needs the old x.
  double tx = m00 * *x + m01 * *y + dx;
  double ty = m10 * *x + m11 * *y + dy;
  *x = tx;
  *y = ty;
}

HardwareTransform TransformOfRegisters(
    const std::array<uint32_t, krx::kJobRegisterCount>& r, const RtTransform& rt) {
  HardwareTransform t;
  SetMatrix(&t.job, r[krx::kJobM00], r[krx::kJobM01], r[krx::kJobM10], r[krx::kJobM11]);
  t.job.dx = SignedOffset(r[krx::kJobOffsetX]);
  t.job.dy = SignedOffset(r[krx::kJobOffsetY]);
  t.dz = SignedOffset(r[krx::kJobOffsetZ]);
  SetMatrix(&t.realtime, rt.terms[0], rt.terms[1], rt.terms[2], rt.terms[3]);
  t.realtime.dx = rt.x;
  t.realtime.dy = rt.y;
  return t;
}

int16_t ToFieldBits(double value) {
  if (std::isnan(value)) return 0;
  // The inner clamp keeps lround's argument within the range of long, the outer one saturates:
  // 40000 gives 32767. NaN would pass through a clamp, hence the earlier test.
  return static_cast<int16_t>(std::clamp(std::lround(std::clamp(value, -4e4, 4e4)), -32768L,
                                         32767L));
}

}  // namespace krxsim
