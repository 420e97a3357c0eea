// DXF drawings into vector image sections: the drawing is read with dxflib, its curves are
// flattened within a chord tolerance, block inserts are expanded with their transforms, and the
// paths are written as jumps and marks in an order that keeps the jumps short.
#ifndef VANTREL_ARTWORK_DXF_VECTOR_IMAGE_H_
#define VANTREL_ARTWORK_DXF_VECTOR_IMAGE_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "artwork/dxf_groups.h"
#include "artwork/path_order.h"
#include "formats/package_builder.h"

namespace vantrel {

struct VectorImageOptions {
  // The largest distance a flattened chord may stray from its curve, in millimetres as marked
  // (after every insert's transform and the scale below): a tenth of a typical fibre laser's
  // 0.03 mm spot.
  double tolerance_mm = 0.003;
  // Only entities on these layers (any letter case); empty: every layer.
  std::vector<std::string> layers;
  // The dwell of a POINT, in microseconds.
  uint32_t dot_time_us = 100;
  // Job units in one millimetre (the units the job starts in).
  double units_per_mm = 1.0;
  // The drawing's size: scaled by `scale` about its origin, or, when fit is set, by the largest
  // scale that keeps its extents within fit (width, height in job units).
  double scale = 1.0;
  std::optional<std::array<double, 2>> fit;
  // Added to every point, in job units.
  std::array<double, 2> position{0, 0};
  // The import ends, refused, soon after this becomes true (a stop asked for while it runs).
  const std::atomic<bool>* cancel = nullptr;
};

// What an import may make: the paths' points after every insert is expanded, and the block
// copies the inserts make. A drawing past either is refused; together with the file's size
// (kMaxDxfBytes) they bound the import's memory and time.
constexpr size_t kMaxDrawingPoints = 4'000'000;
constexpr size_t kMaxBlockCopies = 1'000'000;
// The largest coordinate of a marked point, in job units.
constexpr double kMaxImageCoordinate = 1e6;

struct Drawing {
  std::vector<DrawingPath> paths;  // in millimetres, scaled
  // Entity types that were in the file but cannot be marked, with their counts ("TEXT" 3).
  std::vector<std::pair<std::string, int>> left_out;
};

// Reads the ASCII DXF drawing in bytes (DxfKindOf says kAscii): every LINE, POLYLINE and
// LWPOLYLINE (bulges included), ARC, CIRCLE, ELLIPSE, SPLINE and POINT, in model space and
// through INSERTs of blocks (scale, rotation, mirroring and arrays, nested), in millimetres by the
// header's $INSUNITS (a drawing without units is taken as millimetres), scaled or fitted as the
// options say. Curves are flattened where they are marked, after every transform. False with
// *error set when the file is damaged, truncated or larger than the limits above.
bool ReadDrawing(const Bytes& bytes, const VectorImageOptions& options, Drawing* drawing,
                 std::string* error);

// The vector image section that marks the drawing's paths in job units, nearest path next
// (reversed where that is nearer). False with *error set when there is nothing to mark or a
// point lies past kMaxImageCoordinate.
bool BuildVectorImage(const Drawing& drawing, const VectorImageOptions& options, Bytes* section,
                      std::string* error);

}  // namespace vantrel

#endif  // VANTREL_ARTWORK_DXF_VECTOR_IMAGE_H_
