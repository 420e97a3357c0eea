#include "service/metrics.h"

#include <sstream>

namespace vantrel::service {

void RequestMetrics::Count(int status, double seconds) {
  requests_.fetch_add(1);
  if (status >= 500) errors_.fetch_add(1);
  if (status == 401) unauthorized_.fetch_add(1);
  seconds_.fetch_add(seconds);
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) buckets_[i].fetch_add(1);
  }
}

std::string RequestMetrics::Render(JobStore* store, JobQueue* queue, EventHub* events) const {
  std::ostringstream out;
  auto metric = [&](const char* name, const char* type, const char* help) {
    out << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
  };
  metric("vantrel_http_requests_total", "counter", "HTTP requests answered");
  out << "vantrel_http_requests_total " << requests_ << "\n";
  metric("vantrel_http_server_errors_total", "counter", "HTTP requests answered with 5xx");
  out << "vantrel_http_server_errors_total " << errors_ << "\n";
  metric("vantrel_http_unauthorized_total", "counter", "requests refused for want of the token");
  out << "vantrel_http_unauthorized_total " << unauthorized_ << "\n";
  metric("vantrel_http_request_duration_seconds", "histogram", "time to answer a request");
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    out << "vantrel_http_request_duration_seconds_bucket{le=\"" << kBuckets[i] << "\"} "
        << buckets_[i] << "\n";
  }
  out << "vantrel_http_request_duration_seconds_bucket{le=\"+Inf\"} " << requests_ << "\n"
      << "vantrel_http_request_duration_seconds_sum " << seconds_.load() << "\n"
      << "vantrel_http_request_duration_seconds_count " << requests_ << "\n";
  metric("vantrel_jobs_submitted_total", "counter", "jobs accepted");
  out << "vantrel_jobs_submitted_total " << submitted_ << "\n";
  metric("vantrel_jobs_refused_total", "counter", "submissions refused (bad package or options)");
  out << "vantrel_jobs_refused_total " << refused_ << "\n";
  metric("vantrel_jobs_finished_total", "counter", "jobs that ended since the start, by state");
  for (JobState s : {JobState::kDone, JobState::kFailed, JobState::kStopped,
                     JobState::kInterrupted}) {
    out << "vantrel_jobs_finished_total{state=\"" << StateName(s) << "\"} "
        << queue->counters.finished[int(s)] << "\n";
  }
  metric("vantrel_jobs", "gauge", "jobs in the database, by state");
  for (const auto& [state, count] : store->CountByState()) {
    out << "vantrel_jobs{state=\"" << StateName(state) << "\"} " << count << "\n";
  }
  metric("vantrel_job_run_seconds_total", "counter", "wall time spent running jobs");
  out << "vantrel_job_run_seconds_total " << queue->counters.run_seconds.load() << "\n";
  metric("vantrel_job_messages_total", "counter", "messages the jobs reported");
  out << "vantrel_job_messages_total " << queue->counters.messages << "\n";
  metric("vantrel_queue_held", "gauge", "1 while the queue is held");
  out << "vantrel_queue_held " << (queue->held() ? 1 : 0) << "\n";
  metric("vantrel_event_clients", "gauge", "clients on the event stream");
  out << "vantrel_event_clients " << events->clients << "\n";
  metric("vantrel_events_total", "counter", "events published");
  out << "vantrel_events_total " << events->published() << "\n";
  metric("vantrel_event_resets_total", "counter", "times a slow client fell behind the events");
  out << "vantrel_event_resets_total " << events->resets << "\n";
  return out.str();
}

}  // namespace vantrel::service
