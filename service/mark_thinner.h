// The marks of the running job thinned for display: the operator's canvas needs what the part
// looks like, not every move. Ends are rounded to a grid of `quantum` bits; a mark that rounds
// to a point, or to a segment sent lately, is left out; and no more than `batch_limit` segments
// go out per batch, the rest counted as thinned. Jumps are not drawn.
//
// Add is called on the device's thread for every move and only appends under a short lock;
// the service takes the batches from another thread.
#ifndef VANTREL_SERVICE_MARK_THINNER_H_
#define VANTREL_SERVICE_MARK_THINNER_H_

#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "driver/virtual_scan_head.h"

namespace vantrel::service {

struct MarkBatch {
  std::vector<int32_t> segments;  // x0, y0, x1, y1 in bits, four numbers a segment
  uint64_t thinned = 0;           // marks left out since the last batch
};

class MarkThinner {
 public:
  explicit MarkThinner(int quantum = 32, size_t batch_limit = 1500, size_t keep_limit = 60000)
      : quantum_(quantum), batch_limit_(batch_limit), keep_limit_(keep_limit) {}

  void Add(const krxsim::HeadMove& move);
  // The segments since the last call; they are also kept (up to keep_limit) for Kept.
  MarkBatch Take();
  // Every segment sent so far, for a client that joins while the job runs.
  std::vector<int32_t> Kept();

 private:
  const int quantum_;
  const size_t batch_limit_, keep_limit_;
  std::mutex lock_;
  MarkBatch batch_;
  std::vector<int32_t> kept_;
  std::unordered_set<uint64_t> recent_;
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_MARK_THINNER_H_
