// What stands behind the buffer pool: the consumer that takes the bytes of each written segment,
// as the hardware does. The simulated driver calls it on its own consumer thread.
#ifndef VANTREL_DRIVER_SEGMENT_CONSUMER_H_
#define VANTREL_DRIVER_SEGMENT_CONSUMER_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#define KRXSIM_API __attribute__((visibility("default")))

namespace krxsim {

class KRXSIM_API SegmentConsumer {
 public:
  virtual ~SegmentConsumer();

  // Takes the bytes of one segment. Called on the driver's consumer thread, one segment at a
  // time, in the order the segments were written. The bytes are valid only during the call: the
  // segment is freed for the next writer when the call returns.
  virtual void Consume(std::span<const uint8_t> bytes) = 0;
};

// The default consumer: keeps every byte it was given, for tests and the host to read.
class KRXSIM_API SegmentRecorder final : public SegmentConsumer {
 public:
  void Consume(std::span<const uint8_t> bytes) override;

  // Everything consumed so far, in order; and the length of each segment.
  std::vector<uint8_t> Bytes() const;
  std::vector<size_t> SegmentLengths() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  std::vector<size_t> lengths_;
};

}  // namespace krxsim

#endif  // VANTREL_DRIVER_SEGMENT_CONSUMER_H_
