/*
 * Turns a string or matrix of bar and space characters into one flat array of coordinates that
 * fills the bars with lines or dots. Both entry points check the sizes, derive a module width and
 * go through BuildRectangles, HatchRectangles and MakeFillBuffer in that order; the matrix path
 * repeats the first two per row and collects the rows in one CoordinateList. A false from a
 * hatching helper travels up and ends as a null result. The settings must hold the symbol size
 * before MakeFillBuffer runs, because it copies the size from there.
 */
#include "barcodes/module_hatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "barcodes/encoder.h"
#include "barcodes/fill_storage.h"
#include "hatching/hatch_lines.h"

namespace barcodes {
namespace {

bool IsPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

using hatching::ForEachGridLine;
using hatching::GridLine;

// The helix's left and bottom edges start one grid step inside the element, except at the
// symbol's own edge.
double InnerGrid(double value, double gap) {
  if (value == 0) return value;
  // Rounds to the nearest grid line, then moves one further in: value 1 with gap 0.25 gives
  // trunc(4.5) + 1 = 5 steps, so 1.25.
  return (std::trunc(value / gap + 0.5) + 1) * gap;
}

bool UsesLineGap(int32_t hatching_type) {
  switch (hatching_type) {
    case kHatchHorizontal:
    case kHatchVertical:
    case kHatchHorizontalSerpentine:
    case kHatchVerticalSerpentine:
    case kHatchHelix:
      return true;
    default:
      return false;
  }
}

// An upper bound of the doubles a style appends, so that a fill too large for memory is
// refused before it is built.
double EstimateDoubles(const std::vector<HatchRectangle>& rectangles, int32_t hatching_type,
                       double gap) {
  double total = 0;
  for (const HatchRectangle& r : rectangles) {
    // The 2 extra lines allow for rounding at both ends. A 1 x 1 bar with gap 0.5 counts 4 lines
    // where 2 are drawn.
    double width = std::abs(r.x1 - r.x0) / gap + 2;
    double height = std::abs(r.y1 - r.y0) / gap + 2;
    switch (hatching_type) {
      case kHatchHorizontal:
      case kHatchHorizontalSerpentine:
        total += 4 * height;
        break;
      case kHatchVertical:
      case kHatchVerticalSerpentine:
        total += 4 * width;
        break;
      case kHatchHelix:
        // A turn of the spiral has four segments and takes two gaps off both width and height, so
        // the shorter side sets the count: about two segments per gap, plus 8 to spare.
        total += 4 * (2 * std::min(width, height) + 8);
        break;
      case kHatchDot:
        total += 2;
        break;
      default:
        break;
    }
  }
  return total;
}

// Takes the y range from the first rectangle for the whole pass, so the list must not be empty and
// its rectangles must share y0 and y1, as those of one BuildRectangles call do.
bool HatchHorizontal(const std::vector<HatchRectangle>& rectangles, double gap,
                     CoordinateList* out) {
  // One scan line crosses every element of the pass before the next line begins.
  return ForEachGridLine(rectangles.front().y0, rectangles.front().y1, gap, [&](double y) {
    for (const HatchRectangle& r : rectangles) {
      if (!out->AddSegment(r.x0, y, r.x1, y)) return false;
    }
    return true;
  });
}

bool HatchVertical(const std::vector<HatchRectangle>& rectangles, double gap,
                   CoordinateList* out) {
  for (const HatchRectangle& r : rectangles) {
    bool filled = ForEachGridLine(r.x0, r.x1, gap, [&](double x) {
      return out->AddSegment(x, r.y0, x, r.y1);
    });
    if (!filled) return false;
  }
  return true;
}

// The direction alternates line by line and runs on from one rectangle to the next.
bool HatchHorizontalSerpentine(const std::vector<HatchRectangle>& rectangles, double gap,
                               CoordinateList* out) {
  // Declared outside the loop and captured by reference, so a bar with three lines leaves the next
  // bar to start from right to left.
  bool left_to_right = true;
  for (const HatchRectangle& r : rectangles) {
    bool filled = ForEachGridLine(r.y0, r.y1, gap, [&](double y) {
      bool added = left_to_right ? out->AddSegment(r.x0, y, r.x1, y)
                                 : out->AddSegment(r.x1, y, r.x0, y);
      left_to_right = !left_to_right;
      return added;
    });
    if (!filled) return false;
  }
  return true;
}

bool HatchVerticalSerpentine(const std::vector<HatchRectangle>& rectangles, double gap,
                             CoordinateList* out) {
  bool upwards = true;
  for (const HatchRectangle& r : rectangles) {
    bool filled = ForEachGridLine(r.x0, r.x1, gap, [&](double x) {
      bool added = upwards ? out->AddSegment(x, r.y0, x, r.y1) : out->AddSegment(x, r.y1, x, r.y0);
      upwards = !upwards;
      return added;
    });
    if (!filled) return false;
  }
  return true;
}

// A rectangular spiral winding inwards; each segment starts where the previous one ended.
bool HatchHelixRectangle(const HatchRectangle& r, double gap, CoordinateList* out) {
  double left = InnerGrid(r.x0, gap);
  double bottom = InnerGrid(r.y0, gap);
  double right = GridLine(r.x1, gap);
  double top = GridLine(r.y1, gap);
  if (!out->AddSegment(left, bottom, left, top) || !out->AddSegment(left, top, right, top) ||
      !out->AddSegment(right, top, right, bottom)) {
    return false;
  }
  // A turn goes left along the bottom, up, right along the top and down, with one bound moving
  // inwards by a gap after each segment. The spiral is finished once the next line would meet or
  // pass the opposite bound. For a square of 1 with gap 0.25 the bounds shrink to 0.25..0.75, then
  // left and top reach 0.5, and right - gap = 0.5 ends it.
  for (;;) {
    double next = left + gap;
    if (right <= next) return true;
    // When the coordinates are so large that adding gap changes nothing, next equals left and the
    // bound stands still; failing here keeps the loop from filling the list with repeats.
    if (!(next > left) || !out->AddSegment(right, bottom, next, bottom)) return false;
    left = next;

    next = top - gap;
    if (bottom >= next) return true;
    if (!(next < top) || !out->AddSegment(left, bottom, left, next)) return false;
    top = next;

    next = right - gap;
    if (left >= next) return true;
    if (!(next < right) || !out->AddSegment(left, top, next, top)) return false;
    right = next;

    next = bottom + gap;
    if (top <= next) return true;
    if (!(next > bottom) || !out->AddSegment(right, top, right, next)) return false;
    bottom = next;
  }
}

bool HatchHelix(const std::vector<HatchRectangle>& rectangles, double gap, CoordinateList* out) {
  for (const HatchRectangle& r : rectangles) {
    if (!HatchHelixRectangle(r, gap, out)) return false;
  }
  return true;
}

bool HatchDots(const std::vector<HatchRectangle>& rectangles, CoordinateList* out) {
  for (const HatchRectangle& r : rectangles) {
    if (!out->AddDot((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2)) return false;
  }
  return true;
}

FillBufferInfo* MakeFillBuffer(CoordinateList* list, int32_t hatching_type,
                               const BarcodeSettings& settings) {
  if (list->size() == 0) return nullptr;
  auto* info = new FillBufferInfo{};
  info->FillingShapeType = hatching_type == kHatchDot ? kFillDots : kFillSegments;
  // Read before Release, which sets the size to 0. The value fits an int32_t because the list
  // holds at most 1 << 26 doubles.
  info->BufferLength = static_cast<int32_t>(list->size());
  info->FilledArray = list->Release();
  info->SymbolHeight = settings.symbol_height;
  info->SymbolWidth = settings.symbol_width;
  return info;
}

// Total width of modules in modules, or a negative value when a wide element meets an unusable
// print ratio.
double TotalModules(std::string_view modules, double print_ratio) {
  double total = 0;
  for (char element : modules) {
    bool wide = element == kWideBar || element == kWideSpace;
    // The ratio matters only once a wide element turns up, so a string of narrow elements passes
    // even with an unusable one.
    if (wide && !IsPositiveFinite(print_ratio)) return -1;
    total += ElementWidth(element, print_ratio);
  }
  return total;
}

}  // namespace

CoordinateList::~CoordinateList() { ReleaseFillStorage(data_); }

bool CoordinateList::Reserve(size_t count) {
  size_t needed = size_ + count;
  if (needed <= capacity_) return true;
  if (data_ == nullptr) {
    size_t spare_capacity = 0;
    if (double* spare = TakeFillStorage(needed, &spare_capacity)) {
      data_ = spare;
      capacity_ = spare_capacity;
      limit_ = overflowed_ ? 0 : std::min(capacity_, static_cast<size_t>(kMaxFillDoubles));
      return true;
    }
  }
  size_t capacity = std::max({needed, 2 * capacity_, size_t{16}});
  void* grown = std::realloc(data_, capacity * sizeof(double));
  // realloc leaves the old block valid when it fails, so data_ stays owned and the destructor
  // still gives it back. With limit_ at 0, later additions go to GrowFor, which refuses them.
  if (grown == nullptr) {
    overflowed_ = true;
    limit_ = 0;
    return false;
  }
  data_ = static_cast<double*>(grown);
  capacity_ = capacity;
  limit_ = overflowed_ ? 0 : std::min(capacity_, static_cast<size_t>(kMaxFillDoubles));
  return true;
}

// Slow path of HasRoomFor, entered when limit_ would be passed. Once overflowed_ is set it stays
// set, so a smaller addition cannot slip in after a refused one and leave a gap in the figure.
bool CoordinateList::GrowFor(size_t count) {
  if (overflowed_ || static_cast<int64_t>(size_ + count) > kMaxFillDoubles) {
    overflowed_ = true;
    limit_ = 0;
    return false;
  }
  return size_ + count <= capacity_ || Reserve(count);
}

double* CoordinateList::Release() {
  if (size_ == 0) return nullptr;
  // Not trimmed: the block is reused once freed, and a block shrunk is faulted in anew when it
  // grows again.
  double* released = data_;
  data_ = nullptr;
  size_ = capacity_ = limit_ = 0;
  return released;
}

double ElementWidth(char element, double print_ratio) {
  switch (element) {
    case kNarrowBar:
    case kNarrowSpace:
      return 1;
    case kWideBar:
    case kWideSpace:
      return print_ratio;
    default:
      return 0;
  }
}

double BuildRectangles(std::string_view modules, double module_width, double print_ratio,
                       double height, bool invert, std::vector<HatchRectangle>* rectangles) {
  double x = 0;
  for (char element : modules) {
    double width = ElementWidth(element, print_ratio) * module_width;
    // Characters outside the four elements end here. Without this they would count as spaces, and
    // an inverted symbol would get rectangles of no width.
    if (width == 0) continue;
    bool bar = element == kNarrowBar || element == kWideBar;
    if (bar != invert) rectangles->push_back({x, 0, x + width, height});
    x += width;
  }
  return x;
}

bool HatchRectangles(const std::vector<HatchRectangle>& rectangles, int32_t hatching_type,
                     double line_gap, CoordinateList* out) {
  if (rectangles.empty()) return true;
  if (UsesLineGap(hatching_type) && !IsPositiveFinite(line_gap)) return false;
  // What earlier rows have appended counts too, so the bound holds for the whole symbol.
  double room = static_cast<double>(kMaxFillDoubles - static_cast<int64_t>(out->size()));
  double estimate = EstimateDoubles(rectangles, hatching_type, line_gap);
  // Negated so that a NaN estimate is refused as well; the cast to size_t below needs a finite
  // value in range.
  if (!(estimate <= room)) return false;
  if (!out->Reserve(static_cast<size_t>(estimate))) return false;
  switch (hatching_type) {
    case kHatchHorizontal:
      return HatchHorizontal(rectangles, line_gap, out);
    case kHatchVertical:
      return HatchVertical(rectangles, line_gap, out);
    case kHatchHorizontalSerpentine:
      return HatchHorizontalSerpentine(rectangles, line_gap, out);
    case kHatchVerticalSerpentine:
      return HatchVerticalSerpentine(rectangles, line_gap, out);
    case kHatchHelix:
      return HatchHelix(rectangles, line_gap, out);
    case kHatchDot:
      return HatchDots(rectangles, out);
    default:
      return false;
  }
}

FillBufferInfo* HatchModuleString(std::string_view modules, BarcodeSettings* settings) {
  double total = TotalModules(modules, settings->print_ratio);
  // A string without elements has total 0 and a bad print ratio gives -1; both stop here, before
  // the division.
  if (!IsPositiveFinite(total) || !IsPositiveFinite(settings->width) ||
      !IsPositiveFinite(settings->height)) {
    return nullptr;
  }
  double module_width = settings->width / total;
  if (!IsPositiveFinite(module_width)) return nullptr;

  std::vector<HatchRectangle> rectangles;
  rectangles.reserve(16);
  double end = BuildRectangles(modules, module_width, settings->print_ratio, settings->height,
                               settings->invert_image, &rectangles);
  // Stored before hatching, so the settings change even when no fill comes of it. A width of 46
  // over 23 modules makes 2 each, and the symbol width is 46 - 40 = 6.
  settings->symbol_height = settings->height;
  settings->symbol_width = end - 20 * module_width;

  CoordinateList list;
  if (!HatchRectangles(rectangles, settings->hatching_type, settings->line_gap, &list)) {
    return nullptr;
  }
  return MakeFillBuffer(&list, settings->hatching_type, *settings);
}

FillBufferInfo* HatchModuleMatrix(const TwoDStringResult& matrix, BarcodeSettings* settings) {
  if (matrix.cells == nullptr || matrix.numrows <= 0 || matrix.numcols <= 0) return nullptr;
  const size_t rows = static_cast<size_t>(matrix.numrows);
  const size_t cols = static_cast<size_t>(matrix.numcols);
  // Finds a cell text that ends before rows * cols characters: "AA" given as 2 x 2 has its
  // terminator at index 2.
  if (std::memchr(matrix.cells, '\0', rows * cols) != nullptr) return nullptr;
  if (!IsPositiveFinite(settings->height)) return nullptr;
  double module_size = settings->height / static_cast<double>(rows);
  if (!IsPositiveFinite(module_size)) return nullptr;

  CoordinateList list;
  std::vector<HatchRectangle> rectangles;
  rectangles.reserve(16);
  double row_end = 0;
  for (size_t k = 0; k < rows; ++k) {
    // y grows upwards while the cells start with the top row, so k = 0 takes the last row.
    std::string_view row(matrix.cells + (rows - 1 - k) * cols, cols);
    if (TotalModules(row, settings->print_ratio) < 0) return nullptr;
    rectangles.clear();
    row_end = BuildRectangles(row, module_size, settings->print_ratio, module_size,
                              settings->invert_image, &rectangles);
    double lift = static_cast<double>(k) * module_size;
    for (HatchRectangle& r : rectangles) {
      r.y0 += lift;
      r.y1 += lift;
    }
    if (!HatchRectangles(rectangles, settings->hatching_type, settings->line_gap, &list)) {
      return nullptr;
    }
  }
  // Set after the loop, unlike in the linear path, so a matrix refused in the loop leaves the
  // earlier values in place. row_end belongs to the top row, the last one built. A 4 x 4 matrix of
  // height 8 has modules of 2, which gives 8 - 4 = 4.
  settings->symbol_height = settings->height - 2 * module_size;
  settings->symbol_width = row_end - 2 * module_size;
  return MakeFillBuffer(&list, settings->hatching_type, *settings);
}

}  // namespace barcodes
