/*
 * Keeps a recorder's bytes and segment lengths in two lists that grow together under one mutex;
 * the getters return copies, so a test can read them while the consumer thread goes on appending.
 */
#include "driver/segment_consumer.h"

namespace krxsim {

SegmentConsumer::~SegmentConsumer() = default;

void SegmentRecorder::Consume(std::span<const uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  lengths_.push_back(bytes.size());
}

std::vector<uint8_t> SegmentRecorder::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::vector<size_t> SegmentRecorder::SegmentLengths() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lengths_;
}

void SegmentRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.clear();
  lengths_.clear();
}

}  // namespace krxsim
