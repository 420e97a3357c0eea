#include "service/mark_thinner.h"

#include <algorithm>
#include <utility>

namespace vantrel::service {

namespace {

// How many recent segments are remembered for leaving out repeats.
constexpr size_t kRecentLimit = 1 << 16;

int32_t Round(int16_t v, int quantum) {
  int32_t q = quantum;
  int32_t x = v >= 0 ? (v + q / 2) / q : -((-v + q / 2) / q);
  return x * q;
}

uint64_t Key(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The same segment either way round is one key.
  if (std::make_pair(x1, y1) < std::make_pair(x0, y0)) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  auto u = [](int32_t v) { return uint64_t(uint16_t(int16_t(v))); };
  return u(x0) << 48 | u(y0) << 32 | u(x1) << 16 | u(y1);
}

}  // namespace

void MarkThinner::Add(const krxsim::HeadMove& move) {
  if (move.kind == krxsim::MoveKind::kJump) return;
  int32_t x0 = Round(move.x0, quantum_), y0 = Round(move.y0, quantum_);
  int32_t x1 = Round(move.x1, quantum_), y1 = Round(move.y1, quantum_);
  bool dot = move.kind == krxsim::MoveKind::kDot;
  std::lock_guard hold(lock_);
  if (x0 == x1 && y0 == y1 && !dot) {
    ++batch_.thinned;
    return;
  }
  if (recent_.size() >= kRecentLimit) recent_.clear();
  if (!recent_.insert(Key(x0, y0, x1, y1)).second) return;  // drawn already: nothing lost
  if (batch_.segments.size() / 4 >= batch_limit_) {
    ++batch_.thinned;
    return;
  }
  batch_.segments.insert(batch_.segments.end(), {x0, y0, x1, y1});
}

MarkBatch MarkThinner::Take() {
  std::lock_guard hold(lock_);
  MarkBatch out = std::move(batch_);
  batch_ = {};
  size_t room = kept_.size() < keep_limit_ * 4 ? keep_limit_ * 4 - kept_.size() : 0;
  kept_.insert(kept_.end(), out.segments.begin(),
               out.segments.begin() + std::min(room, out.segments.size()));
  return out;
}

std::vector<int32_t> MarkThinner::Kept() {
  std::lock_guard hold(lock_);
  return kept_;
}

}  // namespace vantrel::service
