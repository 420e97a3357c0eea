// Test support: fill data from the exports held by a handle that frees it, and read back as
// plain coordinates.
#ifndef BARCODES_TESTING_FILL_DATA_H_
#define BARCODES_TESTING_FILL_DATA_H_

#include <memory>
#include <vector>

#include "barcodes/barcodes.h"

namespace barcodes::testing {

struct FillDeleter {
  void operator()(FillBufferInfo* info) const { FreeBarcodeData(info); }
};

// Owns a FillBufferInfo from the library and frees it with FreeBarcodeData.
using Fill = std::unique_ptr<FillBufferInfo, FillDeleter>;

// The doubles of fill in marking order; none for a null fill.
inline std::vector<double> Coordinates(const FillBufferInfo* fill) {
  if (fill == nullptr) return {};
  return std::vector<double>(fill->FilledArray, fill->FilledArray + fill->BufferLength);
}

inline std::vector<double> Coordinates(const Fill& fill) { return Coordinates(fill.get()); }

}  // namespace barcodes::testing

#endif  // BARCODES_TESTING_FILL_DATA_H_
