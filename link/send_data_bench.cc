// SendData of a large volume in 14,000-byte blocks (the command buffer's flush size) against
// memcpy of the same blocks into a buffer of the pool's size, each block at the start of a
// segment-sized slot as SendData places it (the relative alignment of source and destination
// decides the speed of the copy), in the same run. Prints the
// throughput ratio SendData / memcpy; the pool has the default geometry unless the settings
// KRX_POOL_SIZE and KRX_SEGMENT_SIZE say otherwise.
//
// The ratio that counts is the one with a consumer that takes each segment without reading it,
// so that the link's transfer is measured and not the simulated hardware. A second ratio with a
// consumer that reads every byte on the driver's thread is printed for comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/simulated_driver.h"
#include "link/kestrum.h"

namespace {

constexpr size_t kBlockSize = 14000;
constexpr size_t kSourceSize = 64u << 20;
constexpr int kPasses = 4;  // each pass sends the whole source once
constexpr int kRuns = 7;    // the best run of each kind counts

// Takes each segment and counts its bytes.
class CountingConsumer final : public krxsim::SegmentConsumer {
 public:
  void Consume(std::span<const uint8_t> bytes) override { bytes_ += bytes.size(); }
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t bytes_ = 0;
};

// Reads every byte, as the hardware does, and keeps a checksum so the reading is not optimised
// away.
class ChecksumConsumer final : public krxsim::SegmentConsumer {
 public:
  void Consume(std::span<const uint8_t> bytes) override {
    uint64_t sum = checksum_;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      sum += word;
    }
    for (; i < bytes.size(); ++i) sum += bytes[i];
    checksum_ = sum;
  }
  uint64_t checksum() const { return checksum_; }

 private:
  uint64_t checksum_ = 0;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double TimeSendData(const std::vector<uint8_t>& source) {
  auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t offset = 0; offset < source.size(); offset += kBlockSize) {
      size_t length = std::min(kBlockSize, source.size() - offset);
      if (SendData(source.data() + offset, static_cast<int32_t>(length)) != 0) {
        std::fprintf(stderr, "SendData failed\n");
        std::exit(1);
      }
    }
  }
  krxsim::SimulatedDriver::Instance().WaitUntilDrained(std::chrono::minutes(1));
  return Seconds(std::chrono::steady_clock::now() - start);
}

double TimeMemcpy(const std::vector<uint8_t>& source, std::vector<uint8_t>* ring,
                  size_t slot_size) {
  auto start = std::chrono::steady_clock::now();
  size_t at = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (size_t offset = 0; offset < source.size(); offset += kBlockSize) {
      size_t length = std::min(kBlockSize, source.size() - offset);
      if (at + length > ring->size()) at = 0;
      std::memcpy(ring->data() + at, source.data() + offset, length);
      at += std::max(slot_size, length);
    }
    asm volatile("" : : "r"(ring->data()) : "memory");
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

struct Outcome {
  double ratio;
  double send_mb_per_s;
  double copy_mb_per_s;
  size_t full_pool_waits;
};

Outcome Measure(const std::vector<uint8_t>& source, std::shared_ptr<krxsim::SegmentConsumer> consumer) {
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  driver.Reset();
  driver.SetLogRequests(false);
  driver.InstallConsumer(std::move(consumer));
  krxsim::PoolParams pool = driver.ActualPoolParams();
  std::vector<uint8_t> ring(pool.pool_size);
  double best_send = 1e30, best_copy = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    best_copy = std::min(best_copy, TimeMemcpy(source, &ring, pool.segment_size));
    best_send = std::min(best_send, TimeSendData(source));
  }
  double volume = static_cast<double>(source.size()) * kPasses;
  return Outcome{best_copy / best_send, volume / best_send / 1e6, volume / best_copy / 1e6,
                 driver.Refusals()};
}

void Print(const char* name, const Outcome& outcome) {
  std::printf("%-28s SendData %8.1f MB/s, memcpy %8.1f MB/s, full-pool waits %zu: ratio %.3f\n",
              name, outcome.send_mb_per_s, outcome.copy_mb_per_s, outcome.full_pool_waits,
              outcome.ratio);
}

}  // namespace

int main() {
  if (Connect() != 1) {
    std::fprintf(stderr, "cannot connect to KRX1:\n");
    return 1;
  }
  std::vector<uint8_t> source(kSourceSize);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  krxsim::PoolParams pool = krxsim::SimulatedDriver::Instance().ActualPoolParams();
  std::printf("pool %u bytes, segments of %u bytes, blocks of %zu bytes, %.0f MB per run\n",
              pool.pool_size, pool.segment_size, kBlockSize,
              static_cast<double>(source.size()) * kPasses / 1e6);

  auto counting = std::make_shared<CountingConsumer>();
  Outcome taken = Measure(source, counting);
  auto checksum = std::make_shared<ChecksumConsumer>();
  Outcome read = Measure(source, checksum);
  Print("consumer taking segments", taken);
  Print("consumer reading every byte", read);
  std::printf("ratio SendData/memcpy %.3f (target at least 0.5)\n", taken.ratio);
  uint64_t expected = static_cast<uint64_t>(source.size()) * kPasses * kRuns;
  if (counting->bytes() != expected) {
    std::fprintf(stderr, "the consumer took %llu bytes, not %llu\n",
                 static_cast<unsigned long long>(counting->bytes()),
                 static_cast<unsigned long long>(expected));
    return 1;
  }
  std::printf("checksum %016llx\n", static_cast<unsigned long long>(checksum->checksum()));
  return 0;
}
