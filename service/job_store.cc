#include "service/job_store.h"

#include <sqlite3.h>

namespace vantrel::service {

namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS jobs ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, state TEXT NOT NULL,"
    "  submitted_ms INTEGER NOT NULL, started_ms INTEGER NOT NULL DEFAULT 0,"
    "  ended_ms INTEGER NOT NULL DEFAULT 0, package_size INTEGER NOT NULL,"
    "  stats TEXT NOT NULL DEFAULT '{}');"
    "CREATE INDEX IF NOT EXISTS jobs_by_state ON jobs (state, id);"
    "CREATE TABLE IF NOT EXISTS packages ("
    "  job_id INTEGER PRIMARY KEY REFERENCES jobs (id), bytes BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS history ("
    "  job_id INTEGER NOT NULL, at_ms INTEGER NOT NULL, state TEXT NOT NULL, note TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS history_by_job ON history (job_id);"
    "CREATE TABLE IF NOT EXISTS messages ("
    "  job_id INTEGER NOT NULL, seq INTEGER NOT NULL, at_ms INTEGER NOT NULL,"
    "  text TEXT NOT NULL, PRIMARY KEY (job_id, seq)) WITHOUT ROWID;";

// One prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return s_ != nullptr; }
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& Bind(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int i, const std::vector<uint8_t>& v) {
    sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_STATIC);
    return *this;
  }
  // True while there is a row.
  bool Step() { return s_ != nullptr && sqlite3_step(s_) == SQLITE_ROW; }
  // Runs a statement that returns no rows; true when it succeeded.
  bool Run() { return s_ != nullptr && sqlite3_step(s_) == SQLITE_DONE; }
  void Reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  int64_t Int(int col) { return sqlite3_column_int64(s_, col); }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(s_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s_, col)))
             : std::string();
  }
  sqlite3_stmt* raw() { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
};

JobState StateOf(const std::string& name) {
  return StateFromName(name).value_or(JobState::kFailed);
}

}  // namespace

JobStore::~JobStore() { sqlite3_close(db_); }

bool JobStore::Exec(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = message ? message : "database error";
  sqlite3_free(message);
  return false;
}

bool JobStore::Open(const std::string& path, std::string* error) {
  std::lock_guard hold(lock_);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    *error = path + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
    return false;
  }
  sqlite3_busy_timeout(db_, 5000);
  // WAL with synchronous=FULL: a commit has reached the disk when it returns.
  if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", error) ||
      !Exec(kSchema, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::vector<int64_t> JobStore::InterruptUnfinished(int64_t now_ms) {
  std::lock_guard hold(lock_);
  std::vector<int64_t> ids;
  Statement find(db_, "SELECT id FROM jobs WHERE state IN ('running', 'paused') ORDER BY id");
  while (find.Step()) ids.push_back(find.Int(0));
  for (int64_t id : ids) {
    ChangeState(id, {JobState::kRunning, JobState::kPaused}, JobState::kInterrupted, now_ms,
                "the service ended while the job ran");
  }
  return ids;
}

int64_t JobStore::Add(const std::string& name, const std::vector<uint8_t>& package,
                      int64_t now_ms, std::string* error) {
  std::lock_guard hold(lock_);
  if (!Exec("BEGIN IMMEDIATE", error)) return 0;
  Statement job(db_,
                "INSERT INTO jobs (name, state, submitted_ms, package_size) VALUES (?, 'queued', "
                "?, ?)");
  job.Bind(1, name).Bind(2, now_ms).Bind(3, int64_t(package.size()));
  int64_t id = job.Run() ? sqlite3_last_insert_rowid(db_) : 0;
  bool stored = false;
  if (id != 0) {
    Statement bytes(db_, "INSERT INTO packages (job_id, bytes) VALUES (?, ?)");
    bytes.Bind(1, id).BindBlob(2, package);
    Statement history(db_, "INSERT INTO history VALUES (?, ?, 'queued', 'submitted')");
    history.Bind(1, id).Bind(2, now_ms);
    stored = bytes.Run() && history.Run();
  }
  if (!stored || !Exec("COMMIT", error)) {
    if (error->empty()) *error = sqlite3_errmsg(db_);
    Exec("ROLLBACK");
    return 0;
  }
  return id;
}

bool JobStore::ChangeState(int64_t id, std::initializer_list<JobState> from, JobState state,
                           int64_t now_ms, const std::string& note) {
  std::lock_guard hold(lock_);
  std::optional<JobRecord> job = Find(id);
  if (!job) return false;
  bool allowed = false;
  for (JobState s : from) allowed = allowed || s == job->state;
  if (!allowed) return false;
  const char* sql = state == JobState::kRunning && job->started_ms == 0
                        ? "UPDATE jobs SET state = ?, started_ms = ?2 WHERE id = ?3"
                    : IsFinal(state) ? "UPDATE jobs SET state = ?, ended_ms = ?2 WHERE id = ?3"
                                     : "UPDATE jobs SET state = ? WHERE id = ?3 AND ?2 = ?2";
  if (!Exec("BEGIN IMMEDIATE")) return false;
  Statement update(db_, sql);
  update.Bind(1, StateName(state)).Bind(2, now_ms).Bind(3, id);
  Statement history(db_, "INSERT INTO history VALUES (?, ?, ?, ?)");
  history.Bind(1, id).Bind(2, now_ms).Bind(3, StateName(state)).Bind(4, note);
  if (!update.Run() || !history.Run() || !Exec("COMMIT")) {
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

std::optional<int64_t> JobStore::NextQueued() {
  std::lock_guard hold(lock_);
  Statement s(db_, "SELECT id FROM jobs WHERE state = 'queued' ORDER BY id LIMIT 1");
  if (!s.Step()) return std::nullopt;
  return s.Int(0);
}

std::vector<JobRecord> JobStore::Jobs(const std::string& where, const std::vector<int64_t>& args,
                                      const std::string& tail) {
  std::string sql =
      "SELECT id, name, state, submitted_ms, started_ms, ended_ms, package_size, stats FROM jobs " +
      where + " " + tail;
  Statement s(db_, sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) s.Bind(int(i + 1), args[i]);
  std::vector<JobRecord> jobs;
  while (s.Step()) {
    jobs.push_back({s.Int(0), s.Text(1), StateOf(s.Text(2)), s.Int(3), s.Int(4), s.Int(5),
                    s.Int(6), s.Text(7)});
  }
  return jobs;
}

std::optional<JobRecord> JobStore::Find(int64_t id) {
  std::lock_guard hold(lock_);
  std::vector<JobRecord> jobs = Jobs("WHERE id = ?", {id}, "");
  if (jobs.empty()) return std::nullopt;
  return jobs[0];
}

bool JobStore::LoadPackage(int64_t id, std::vector<uint8_t>* package) {
  std::lock_guard hold(lock_);
  Statement s(db_, "SELECT bytes FROM packages WHERE job_id = ?");
  s.Bind(1, id);
  if (!s.Step()) return false;
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s.raw(), 0));
  package->assign(bytes, bytes + sqlite3_column_bytes(s.raw(), 0));
  return true;
}

std::vector<JobRecord> JobStore::List(int64_t before, int limit, std::optional<JobState> state) {
  std::lock_guard hold(lock_);
  std::string where = before > 0 ? "WHERE id < ?1" : "WHERE ?1 = ?1";
  std::string limit_text = "ORDER BY id DESC LIMIT " + std::to_string(limit);
  if (!state) return Jobs(where, {before}, limit_text);
  // The state's name comes from the fixed list, never from the request's text.
  return Jobs(where + " AND state = '" + std::string(StateName(*state)) + "'", {before},
              limit_text);
}

std::vector<std::pair<JobState, int64_t>> JobStore::CountByState() {
  std::lock_guard hold(lock_);
  std::vector<std::pair<JobState, int64_t>> counts;
  Statement s(db_, "SELECT state, COUNT(*) FROM jobs GROUP BY state");
  while (s.Step()) counts.emplace_back(StateOf(s.Text(0)), s.Int(1));
  return counts;
}

std::vector<HistoryEntry> JobStore::History(int64_t id) {
  std::lock_guard hold(lock_);
  std::vector<HistoryEntry> entries;
  Statement s(db_, "SELECT at_ms, state, note FROM history WHERE job_id = ? ORDER BY rowid");
  s.Bind(1, id);
  while (s.Step()) entries.push_back({s.Int(0), StateOf(s.Text(1)), s.Text(2)});
  return entries;
}

std::vector<StoredMessage> JobStore::Messages(int64_t id, int64_t after, int limit) {
  std::lock_guard hold(lock_);
  std::vector<StoredMessage> messages;
  Statement s(db_,
              "SELECT seq, at_ms, text FROM messages WHERE job_id = ? AND seq > ? ORDER BY seq "
              "LIMIT ?");
  s.Bind(1, id).Bind(2, after).Bind(3, int64_t(limit));
  while (s.Step()) messages.push_back({s.Int(0), s.Int(1), s.Text(2)});
  return messages;
}

void JobStore::AddMessages(int64_t id, const std::vector<StoredMessage>& messages) {
  if (messages.empty()) return;
  std::lock_guard hold(lock_);
  if (!Exec("BEGIN IMMEDIATE")) return;
  Statement s(db_, "INSERT OR REPLACE INTO messages VALUES (?, ?, ?, ?)");
  for (const StoredMessage& m : messages) {
    s.Bind(1, id).Bind(2, m.seq).Bind(3, m.at_ms).Bind(4, m.text);
    s.Run();
    s.Reset();
  }
  Exec("COMMIT");
}

void JobStore::SetStats(int64_t id, const std::string& stats_json) {
  std::lock_guard hold(lock_);
  Statement s(db_, "UPDATE jobs SET stats = ? WHERE id = ?");
  s.Bind(1, stats_json).Bind(2, id);
  s.Run();
}

}  // namespace vantrel::service
