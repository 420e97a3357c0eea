// The service's stream of events, for every client of the event stream at once. Each event is
// formatted once as Server-Sent Events text ("id:", "event:", "data:" lines) and kept in a ring
// of the latest ones; a client follows the ring with its own cursor, so a slow client never
// holds up the job or the other clients: when it falls behind by more than the ring holds, it is
// told so ("event: reset") and goes on from the oldest event kept.
#ifndef VANTREL_SERVICE_EVENT_HUB_H_
#define VANTREL_SERVICE_EVENT_HUB_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::service {

// Milliseconds since the Unix epoch: the times of jobs and events.
int64_t NowMs();

class EventHub {
 public:
  explicit EventHub(size_t capacity = 2048) : capacity_(capacity) {}

  // Publishes an event of `type` whose data is `data` with the time "t" (NowMs) added.
  void Publish(std::string_view type, nlohmann::json data);

  // Waits up to `wait` for events after *cursor (0: only those still to come) and appends them
  // to *out, moving *cursor on. False when the hub is closed.
  bool Next(uint64_t* cursor, std::chrono::milliseconds wait, std::string* out);
  // The cursor of the newest event: a new client starts here.
  uint64_t Latest();

  // Ends every wait; Next returns false from now on.
  void Close();

  std::atomic<int64_t> clients{0};  // counted by the HTTP layer, shown by the metrics
  uint64_t published() { return Latest(); }
  std::atomic<uint64_t> resets{0};  // clients that fell behind the ring

 private:
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> ring_;  // events first_ ... first_ + size - 1
  uint64_t first_ = 1;
  bool closed_ = false;
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_EVENT_HUB_H_
