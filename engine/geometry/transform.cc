/*
 * Edits the script transform held in the shared JobContext. The operations that change its fields
 * finish with RecomputeTransform, so the effective transform never lags behind them. PushState
 * only copies the current values onto TransformStack, from where PopState brings them back.
 */
#include "engine/geometry/transform.h"

#include <cmath>

#include "engine/core/job_context.h"
#include "engine/stream/coordinates.h"

namespace vantrel {

void Rotate(float radians) {
  JobContext& j = GetJobContext();
  float c = static_cast<float>(std::cos(static_cast<double>(radians)));
  float s = static_cast<float>(std::sin(static_cast<double>(radians)));
  // The four products need the old matrix, so the results wait in locals until the last is
  // computed. From the identity, 90 degrees gives rows close to (0, -1) and (1, 0).
  float m00 = j.M00 * c + j.M01 * s;
  float m01 = j.M01 * c - j.M00 * s;
  float m10 = j.M10 * c + j.M11 * s;
  float m11 = j.M11 * c - j.M10 * s;
  j.M00 = m00;
  j.M01 = m01;
  j.M10 = m10;
  j.M11 = m11;
  RecomputeTransform(j);
}

void Scale(float sx, float sy) {
  JobContext& j = GetJobContext();
  j.M00 *= sx;
  j.M01 *= sx;
  j.M10 *= sy;
  j.M11 *= sy;
  j.TranslateX *= sx;
  j.TranslateY *= sy;
  RecomputeTransform(j);
}

void Translate(float dx, float dy, float dz) {
  JobContext& j = GetJobContext();
  j.TranslateX += dx;
  j.TranslateY += dy;
  j.TranslateZ += dz;
  RecomputeTransform(j);
}

void TranslateLocal(float x, float y, float z) {
  JobContext& j = GetJobContext();
  // The offset goes through the matrix first: after a 90 degree rotation, (10, 0) adds about 0 to
  // X and 10 to Y.
  j.TranslateX += j.M00 * x + j.M01 * y;
  j.TranslateY += j.M10 * x + j.M11 * y;
  j.TranslateZ += z;
  RecomputeTransform(j);
}

void PushState() {
  JobContext& j = GetJobContext();
  j.TransformStack.push_back(
      TransformState{j.Units, j.M00, j.M01, j.M10, j.M11, j.TranslateX, j.TranslateY,
                     j.TranslateZ});
}

bool PopState() {
  JobContext& j = GetJobContext();
  if (j.TransformStack.empty()) return false;
  // A reference into the stack, so the fields are copied out before pop_back ends its life.
  const TransformState& top = j.TransformStack.back();
  j.Units = top.Units;
  j.M00 = top.M00;
  j.M01 = top.M01;
  j.M10 = top.M10;
  j.M11 = top.M11;
  j.TranslateX = top.TranslateX;
  j.TranslateY = top.TranslateY;
  j.TranslateZ = top.TranslateZ;
  j.TransformStack.pop_back();
  RecomputeTransform(j);
  return true;
}

void SetTransform(float m00, float m01, float m10, float m11, float tx, float ty, float tz) {
  JobContext& j = GetJobContext();
  j.M00 = m00;
  j.M01 = m01;
  j.M10 = m10;
  j.M11 = m11;
  j.TranslateX = tx;
  j.TranslateY = ty;
  j.TranslateZ = tz;
  RecomputeTransform(j);
}

}  // namespace vantrel
