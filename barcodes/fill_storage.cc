#include "barcodes/fill_storage.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace barcodes {
namespace {

// A spare no larger than this is kept (16 MiB, a DataMatrix 144 x 144 finely hatched).
constexpr size_t kMaxSpareBytes = size_t{16} << 20;

std::atomic<double*> spare{nullptr};

size_t Doubles(double* data) { return malloc_usable_size(data) / sizeof(double); }

}  // namespace

double* TakeFillStorage(size_t count, size_t* capacity) {
  double* block = spare.exchange(nullptr);
  if (block == nullptr) return nullptr;
  const size_t doubles = Doubles(block);
  if (doubles < count) {
    ReleaseFillStorage(block);
    return nullptr;
  }
  *capacity = doubles;
  return block;
}

void ReleaseFillStorage(double* data) {
  if (data == nullptr) return;
  if (malloc_usable_size(data) > kMaxSpareBytes) {
    std::free(data);
    return;
  }
  double* other = spare.exchange(data);
  if (other == nullptr) return;
  // Two blocks: the larger stays the spare.
  if (Doubles(other) > Doubles(data)) {
    other = spare.exchange(other);  // data, unless another thread took it meanwhile
    if (other == nullptr) return;
  }
  std::free(other);
}

}  // namespace barcodes
