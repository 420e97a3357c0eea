// The script transform: a 2-by-2 matrix and a translation in user units that sit in front of the
// unit and calibration scaling (coordinates.h). A user point (x, y, z) maps to
// (M00*x + M01*y + TranslateX, M10*x + M11*y + TranslateY, z + TranslateZ). Every operation
// ends by recomputing the effective transform. Single precision throughout; the trigonometry is
// evaluated in double precision and rounded.
//
// Job thread only.
#ifndef VANTREL_ENGINE_GEOMETRY_TRANSFORM_H_
#define VANTREL_ENGINE_GEOMETRY_TRANSFORM_H_

namespace vantrel {

// Rotates the local frame: M' = M * [c -s; s c]. The translation is unchanged.
void Rotate(float radians);

// Scales in the world frame about the field origin, translation included (TranslateZ unchanged).
void Scale(float sx, float sy);

// Moves the origin by (dx, dy, dz) in the world frame.
void Translate(float dx, float dy, float dz);

// Moves the origin to the local point (x, y) and by z along z.
void TranslateLocal(float x, float y, float z);

// Saves the units, the matrix and the translation on JobContext.TransformStack.
void PushState();

// Restores the newest saved state and removes it. Returns false, changing nothing, when the
// stack is empty.
bool PopState();

// Sets the whole script transform.
void SetTransform(float m00, float m01, float m10, float m11, float tx, float ty, float tz);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_TRANSFORM_H_
