// The service's durable record of every job: an SQLite database in WAL mode with synchronous
// writes, so that what a call here has returned from is on disk and survives a SIGKILL or a
// power cut. A job's package is stored beside it in the same transaction, its state changes
// (the history) and its messages in tables of their own.
//
// One connection, used under a lock by every thread of the service.
#ifndef VANTREL_SERVICE_JOB_STORE_H_
#define VANTREL_SERVICE_JOB_STORE_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/job_state.h"

struct sqlite3;

namespace vantrel::service {

struct JobRecord {
  int64_t id = 0;
  std::string name;
  JobState state = JobState::kQueued;
  int64_t submitted_ms = 0, started_ms = 0, ended_ms = 0;  // Unix time; 0 when not yet
  int64_t package_size = 0;
  std::string stats_json;  // "{}" until the job has run
};

struct HistoryEntry {
  int64_t at_ms;
  JobState state;
  std::string note;
};

struct StoredMessage {
  int64_t seq;  // 1, 2, ... within the job
  int64_t at_ms;
  std::string text;
};

class JobStore {
 public:
  JobStore() = default;
  ~JobStore();
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // Opens (or creates) the database file; false with *error set when it cannot.
  bool Open(const std::string& path, std::string* error);

  // What a restart does first: every job that was running or paused when the service ended is
  // interrupted (and not run again). Returns the ids it changed.
  std::vector<int64_t> InterruptUnfinished(int64_t now_ms);

  // Stores a new queued job with its package; returns its id once it is on disk, 0 on failure.
  int64_t Add(const std::string& name, const std::vector<uint8_t>& package, int64_t now_ms,
              std::string* error);

  // Moves a job to `state` and records it in the history; for running it sets the start, for
  // an end state the end. False when the job does not exist or is not in one of `from`.
  bool ChangeState(int64_t id, std::initializer_list<JobState> from, JobState state,
                   int64_t now_ms, const std::string& note = "");

  // The oldest queued job, if any.
  std::optional<int64_t> NextQueued();
  std::optional<JobRecord> Find(int64_t id);
  bool LoadPackage(int64_t id, std::vector<uint8_t>* package);

  // A page of jobs, newest first: those with ids below `before` (0: from the newest), in
  // `state` when given.
  std::vector<JobRecord> List(int64_t before, int limit, std::optional<JobState> state);
  // How many jobs are in each state.
  std::vector<std::pair<JobState, int64_t>> CountByState();

  std::vector<HistoryEntry> History(int64_t id);
  // Messages of a job with seq above `after`, at most `limit`.
  std::vector<StoredMessage> Messages(int64_t id, int64_t after, int limit);
  // Appends messages in one transaction (the job's thread batches them).
  void AddMessages(int64_t id, const std::vector<StoredMessage>& messages);
  void SetStats(int64_t id, const std::string& stats_json);

 private:
  bool Exec(const char* sql, std::string* error = nullptr);
  std::vector<JobRecord> Jobs(const std::string& where, const std::vector<int64_t>& args,
                              const std::string& tail);

  std::recursive_mutex lock_;
  sqlite3* db_ = nullptr;
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_JOB_STORE_H_
