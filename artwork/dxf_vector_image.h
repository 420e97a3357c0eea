// DXF drawings into vector image sections: the drawing is read with dxflib, its curves are
// flattened within a chord tolerance, block inserts are expanded with their transforms, and the
// paths are written as jumps and marks in an order that keeps the jumps short.
#ifndef VANTREL_ARTWORK_DXF_VECTOR_IMAGE_H_
#define VANTREL_ARTWORK_DXF_VECTOR_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "formats/package_builder.h"

namespace vantrel {

struct VectorImageOptions {
  // The largest distance a flattened chord may stray from its curve, in millimetres: a tenth of
  // a typical fibre laser's 0.03 mm spot.
  double tolerance_mm = 0.003;
  // Only entities on these layers (any letter case); empty: every layer.
  std::vector<std::string> layers;
  // The dwell of a POINT, in microseconds.
  uint32_t dot_time_us = 100;
  // Job units in one millimetre (the units the job starts in).
  double units_per_mm = 1.0;
};

struct Point2 {
  double x, y;
};

// One polyline to mark, in millimetres; a single point is a dot.
struct DrawingPath {
  std::vector<Point2> points;
};

struct Drawing {
  std::vector<DrawingPath> paths;
  // Entity types that were in the file but cannot be marked, with their counts ("TEXT" 3).
  std::vector<std::pair<std::string, int>> left_out;
};

// Whether text looks like an ASCII DXF file (its first group is a 0 code with SECTION).
bool IsDxf(const Bytes& bytes);

// Reads the drawing in bytes: every LINE, POLYLINE and LWPOLYLINE (bulges included), ARC,
// CIRCLE, ELLIPSE, SPLINE and POINT, in model space and through INSERTs of blocks (scale,
// rotation and arrays), in millimetres by the header's $INSUNITS (a drawing without units is
// taken as millimetres). False with *error set when the file is damaged or truncated.
bool ReadDrawing(const Bytes& bytes, const VectorImageOptions& options, Drawing* drawing,
                 std::string* error);

// The vector image section that marks the drawing's paths, nearest path next (reversed where
// that is nearer). False with *error set when there is nothing to mark.
bool BuildVectorImage(const Drawing& drawing, const VectorImageOptions& options, Bytes* section,
                      std::string* error);

}  // namespace vantrel

#endif  // VANTREL_ARTWORK_DXF_VECTOR_IMAGE_H_
