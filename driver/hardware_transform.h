// What the hardware applies to every position of the running job, outside the command stream:
// the job transform and the job offsets of the job registers, and the real-time 2D transform.
//
// A commanded point p (bits) lands at R(M·p + o): M the job matrix (job registers M00, M01,
// M10, M11 holding single-precision bit patterns), o the job offsets (job registers X, Y, Z,
// signed 16-bit), R the real-time transform (terms 1 to 4 the matrix m00, m01, m10, m11 as
// single-precision bit patterns, then the X and Y offsets in bits). The stream switches all three
// on and off together (CmdRealtimeTransformEnable). A matrix whose four words are all zero is the
// hardware's state at power-on
// and marks unchanged, as a matrix that collapsed the field to a point would mark nothing. The
// result is held to the field: a coordinate beyond a 16-bit signed value stops at its edge.
#ifndef VANTREL_DRIVER_HARDWARE_TRANSFORM_H_
#define VANTREL_DRIVER_HARDWARE_TRANSFORM_H_

#include <array>
#include <cstdint>

#include "driver/simulated_driver.h"

namespace krxsim {

// p' = (m00·x + m01·y + dx, m10·x + m11·y + dy).
struct Affine2D {
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  double dx = 0, dy = 0;

  bool IsIdentity() const;
  void Apply(double* x, double* y) const;
};

struct HardwareTransform {
  Affine2D job;       // the job matrix with the job offsets X and Y
  double dz = 0;      // the job offset Z
  Affine2D realtime;  // applied after the job transform

  bool IsIdentity() const { return job.IsIdentity() && dz == 0 && realtime.IsIdentity(); }
};

// The transform the job registers (krx::JobRegister order) and the real-time transform give.
HardwareTransform TransformOfRegisters(
    const std::array<uint32_t, krx::kJobRegisterCount>& job_registers, const RtTransform& rt);

// A bit coordinate held to the field.
int16_t ToFieldBits(double value);

}  // namespace krxsim

#endif  // VANTREL_DRIVER_HARDWARE_TRANSFORM_H_
