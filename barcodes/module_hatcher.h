// Turns modules into fill geometry: a module string or a module matrix becomes filled
// rectangles, one per filled element, and the rectangles become hatch lines or dots.
#ifndef BARCODES_MODULE_HATCHER_H_
#define BARCODES_MODULE_HATCHER_H_

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "barcodes/barcodes.h"

namespace barcodes {

// One filled element: lower-left (x0, y0), upper-right (x1, y1).
struct HatchRectangle {
  double x0, y0, x1, y1;
};

// The most doubles one fill may hold; a symbol that would need more yields no fill data
// rather than exhausting memory.
inline constexpr int64_t kMaxFillDoubles = int64_t{1} << 26;

// The growing coordinate list of one fill, bounded by kMaxFillDoubles. Its storage comes from
// malloc (through fill_storage.h, which reuses the block of the last fill freed) so that Release
// can hand it to a FillBufferInfo without a copy; FreeBarcodeData releases it to
// ReleaseFillStorage.
class CoordinateList {
 public:
  CoordinateList() = default;
  CoordinateList(const CoordinateList&) = delete;
  CoordinateList& operator=(const CoordinateList&) = delete;
  ~CoordinateList();

  // Makes room for count more doubles at once (growing at least by doubling), so that a fill
  // whose size is known ahead is not copied at every doubling. false when memory runs out.
  bool Reserve(size_t count);
  // false (and nothing appended) once the list is full. Inline: a hatch appends millions.
  bool AddSegment(double x1, double y1, double x2, double y2) {
    if (!HasRoomFor(4)) return false;
    double* out = data_ + size_;
    out[0] = x1;
    out[1] = y1;
    out[2] = x2;
    out[3] = y2;
    size_ += 4;
    return true;
  }
  bool AddDot(double x, double y) {
    if (!HasRoomFor(2)) return false;
    data_[size_] = x;
    data_[size_ + 1] = y;
    size_ += 2;
    return true;
  }

  size_t size() const { return size_; }
  const double* data() const { return data_; }
  // The storage (its capacity may exceed size()), now the caller's (to be released
  // with ReleaseFillStorage); null when empty. The list is empty afterwards.
  double* Release();

 private:
  // limit_ is the capacity within kMaxFillDoubles, 0 once the list has overflowed.
  bool HasRoomFor(size_t count) { return size_ + count <= limit_ || GrowFor(count); }
  bool GrowFor(size_t count);
  double* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t limit_ = 0;
  bool overflowed_ = false;
};

// Width of one element character in modules: 1 for 'A'/'a', print_ratio for 'B'/'b', 0 for
// any other character.
double ElementWidth(char element, double print_ratio);

// Rectangles of one module string, left to right, from y = 0 to height, module width m.
// Bars are filled, or spaces with invert. Returns the cursor after the last element.
double BuildRectangles(std::string_view modules, double module_width, double print_ratio,
                       double height, bool invert, std::vector<HatchRectangle>* rectangles);

// Appends the hatching of rectangles (one pass: the linear symbol or one matrix row) in the
// given style and line gap. Returns false when the style makes no fill data or the fill grows
// past kMaxFillDoubles.
bool HatchRectangles(const std::vector<HatchRectangle>& rectangles, int32_t hatching_type,
                     double line_gap, CoordinateList* out);

// The linear path: vectorises and hatches modules with the settings' width, height, print
// ratio, inversion, hatching code and line gap; stores SymbolHeight and SymbolWidth in the
// settings. Null when no fill data results or the settings make no sensible geometry
// (non-finite or non-positive sizes, a non-positive line gap for a line style).
FillBufferInfo* HatchModuleString(std::string_view modules, BarcodeSettings* settings);

// The matrix path: hatches each row of matrix (numrows x numcols cells, top row first), bottom
// row first, with square modules of height / numrows. Null as for HatchModuleString, or when
// the matrix is empty or malformed.
FillBufferInfo* HatchModuleMatrix(const TwoDStringResult& matrix, BarcodeSettings* settings);

}  // namespace barcodes

#endif  // BARCODES_MODULE_HATCHER_H_
