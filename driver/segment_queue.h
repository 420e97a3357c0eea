// The written segments on their way to the consumer thread, and the finished ones on their way
// back to the pool. One producer (the driver, holding its lock) and one consumer thread, which
// takes and finishes segments without the driver's lock, so that a steady transfer does not
// make the two threads fight over it. Internal to the simulated driver.
#ifndef VANTREL_DRIVER_SEGMENT_QUEUE_H_
#define VANTREL_DRIVER_SEGMENT_QUEUE_H_

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace krxsim {

class SegmentQueue {
 public:
  struct Entry {
    uint32_t offset = 0;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
  };

  // Producer side; the caller serialises these calls.

  // Room for `capacity` segments; only while Drained(), so the consumer reads no entry.
  void Resize(size_t capacity) {
    entries_.assign(capacity, Entry{});
    finished_.assign(capacity, 0);
    reclaimed_ = finished_count_.load();
  }
  // The caller guarantees that no more than the capacity are pushed and not yet reclaimed
  // (each entry is a distinct segment of the pool).
  void Push(const Entry& entry) {
    uint64_t index = pushed_.load(std::memory_order_relaxed);
    entries_[index % entries_.size()] = entry;
    pushed_.store(index + 1);
  }
  // Every entry pushed so far is finished without being consumed.
  void DiscardAll() { discard_before_.store(pushed_.load()); }
  // Hands the offsets of finished segments, in finishing order, to `free_segment`.
  template <typename FreeSegment>
  void Reclaim(FreeSegment free_segment) {
    uint64_t finished = finished_count_.load();
    for (; reclaimed_ < finished; ++reclaimed_) free_segment(finished_[reclaimed_ % finished_.size()]);
  }
  // Pushed, not discarded and not taken yet.
  uint64_t Waiting() const {
    uint64_t from = std::max(taken_.load(), discard_before_.load());
    uint64_t pushed = pushed_.load();
    return pushed > from ? pushed - from : 0;
  }
  // The consumer is inside a segment.
  bool Busy() const { return taken_.load() != finished_count_.load(); }
  // Every pushed entry is finished.
  bool Drained() const { return finished_count_.load() == pushed_.load(); }

  // Consumer side.

  // The next entry may be taken: it is to be consumed and the gate is open, or it is discarded.
  bool HasWork(bool gate_open) const {
    uint64_t next = taken_.load(std::memory_order_relaxed);
    return next < pushed_.load() && (gate_open || next < discard_before_.load());
  }
  // Only after HasWork said so. *consume tells whether the bytes are to be consumed.
  Entry Take(bool* consume) {
    uint64_t next = taken_.load(std::memory_order_relaxed);
    Entry entry = entries_[next % entries_.size()];
    *consume = next >= discard_before_.load();
    taken_.store(next + 1);
    return entry;
  }
  void Finish(uint32_t offset) {
    uint64_t index = finished_count_.load(std::memory_order_relaxed);
    finished_[index % finished_.size()] = offset;
    finished_count_.store(index + 1);
  }

 private:
  std::vector<Entry> entries_;
  std::vector<uint32_t> finished_;
  uint64_t reclaimed_ = 0;
  // Each counter on a line of its own: each has a single writer.
  alignas(64) std::atomic<uint64_t> pushed_{0};
  alignas(64) std::atomic<uint64_t> discard_before_{0};
  alignas(64) std::atomic<uint64_t> taken_{0};
  alignas(64) std::atomic<uint64_t> finished_count_{0};
};

}  // namespace krxsim

#endif  // VANTREL_DRIVER_SEGMENT_QUEUE_H_
