// The storage of fill coordinate arrays. A run of symbols makes and frees one array after the
// other; a fresh block of that size is mapped anew by the system every time and its pages are
// faulted in again, which costs more than drawing the hatch lines into it. So the block of the
// last fill freed is kept as a spare and handed to the next fill that fits in it.
#ifndef BARCODES_FILL_STORAGE_H_
#define BARCODES_FILL_STORAGE_H_

#include <cstddef>

namespace barcodes {

// The spare block when it holds at least count doubles (its whole size in *capacity), else
// null. The block is the caller's from then on, to be released with ReleaseFillStorage.
double* TakeFillStorage(size_t count, size_t* capacity);

// Releases a block from malloc (null does nothing): kept as the spare when it is the larger,
// within a bound, else freed. Safe from any thread.
void ReleaseFillStorage(double* data);

}  // namespace barcodes

#endif  // BARCODES_FILL_STORAGE_H_
