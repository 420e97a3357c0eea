/*
 * Keeps recent events as ready text under consecutive ids, starting at 1. Publish appends under
 * the lock and wakes the waiting clients; Next copies out all that lies after a client's cursor.
 * Close ends every wait, and events not yet fetched are then dropped.
 */
#include "service/event_hub.h"

namespace vantrel::service {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void EventHub::Publish(std::string_view type, nlohmann::json data) {
  data["t"] = NowMs();
  std::string body = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  {
    std::lock_guard hold(lock_);
    uint64_t id = first_ + ring_.size();
    ring_.push_back("id: " + std::to_string(id) + "\nevent: " + std::string(type) +
                    "\ndata: " + body + "\n\n");
    if (ring_.size() > capacity_) {
      ring_.pop_front();
      ++first_;
    }
  }
  changed_.notify_all();
}

uint64_t EventHub::Latest() {
  std::lock_guard hold(lock_);
  // Gives 0 before the first event (1 + 0 - 1).
  return first_ + ring_.size() - 1;
}

bool EventHub::Next(uint64_t* cursor, std::chrono::milliseconds wait, std::string* out) {
  std::unique_lock hold(lock_);
  auto pending = [&] { return closed_ || *cursor + 1 < first_ + ring_.size(); };
  changed_.wait_for(hold, wait, pending);
  if (closed_) return false;
  // With first_ at 10, a cursor of 5 has lost events 6 to 9: it moves to 9 and reading resumes at
  // 10.
  if (*cursor + 1 < first_) {
    resets.fetch_add(1);
    out->append("event: reset\ndata: {}\n\n");
    *cursor = first_ - 1;
  }
  for (uint64_t id = *cursor + 1; id < first_ + ring_.size(); ++id) {
    out->append(ring_[id - first_]);
  }
  *cursor = first_ + ring_.size() - 1;
  return true;
}

void EventHub::Close() {
  {
    std::lock_guard hold(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace vantrel::service
