// Counters and timings of the service in the Prometheus text format.
#ifndef VANTREL_SERVICE_METRICS_H_
#define VANTREL_SERVICE_METRICS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "service/event_hub.h"
#include "service/job_queue.h"
#include "service/job_store.h"

namespace vantrel::service {

class RequestMetrics {
 public:
  // One HTTP request answered with `status` after `seconds`.
  void Count(int status, double seconds);
  void CountSubmitted() { submitted_.fetch_add(1); }
  void CountRefused() { refused_.fetch_add(1); }

  // The whole exposition, with the queue's and the store's figures.
  std::string Render(JobStore* store, JobQueue* queue, EventHub* events) const;

 private:
  static constexpr std::array<double, 8> kBuckets = {0.001, 0.005, 0.01, 0.025,
                                                     0.05,  0.1,   0.5,  2.5};
  std::array<std::atomic<uint64_t>, kBuckets.size()> buckets_{};
  std::atomic<uint64_t> requests_{0}, errors_{0}, unauthorized_{0};
  std::atomic<double> seconds_{0};
  std::atomic<uint64_t> submitted_{0}, refused_{0};
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_METRICS_H_
