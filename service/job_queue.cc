#include "service/job_queue.h"

#include <cstdio>
#include <fstream>

#include "render/move_spool.h"
#include "render/preview.h"
#include "render/verify.h"

namespace vantrel::service {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How often, while a job runs, its marks go out; progress and the messages' batch to the
// database go out every kSlowTicks of these.
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kSlowTicks = 3;

json StatsJson(const JobOutcome& o) {
  return {{"records", o.last.records},         {"marked_mm", o.last.marked_mm},
          {"jumped_mm", o.last.jumped_mm},     {"estimated_s", o.last.estimated_s},
          {"elapsed_s", o.last.elapsed_s},     {"dots", o.dots},
          {"clipped", o.clipped},              {"warnings", o.warnings}};
}

json ProgressJson(int64_t id, const JobProgress& p) {
  return {{"job", id},
          {"records", p.records},
          {"marked_mm", p.marked_mm},
          {"estimated_s", p.estimated_s},
          {"elapsed_s", p.elapsed_s}};
}

json VerifyJson(const Verification& v) {
  auto box = [](const Box& b) { return json{b.min_x, b.min_y, b.width(), b.height()}; };
  json symbols = json::array(), unreadable = json::array();
  for (const ReadSymbol& s : v.symbols) {
    symbols.push_back({{"symbology", s.symbology}, {"text", s.text}, {"box_mm", box(s.box)}});
  }
  for (const Box& b : v.unreadable) unreadable.push_back(box(b));
  return {{"symbols", symbols}, {"unreadable", unreadable}, {"pixel_mm", v.pixel_mm}};
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

// The running job as the executor's threads report it.
class JobQueue::Run : public JobObserver {
 public:
  Run(int64_t id, JobQueue* queue) : id(id), queue_(queue) {}

  void OnMessage(const std::string& text) override {
    int64_t now = NowMs();
    {
      std::lock_guard hold(lock_);
      pending_.push_back({++seq_, now, text});
      if (text.starts_with("[1,")) script_error = true;
    }
    queue_->counters.messages.fetch_add(1);
    queue_->events_->Publish("message", {{"job", id}, {"seq", seq_}, {"text", text}});
  }

  void OnPaused(bool paused) override {
    JobState from = paused ? JobState::kRunning : JobState::kPaused;
    JobState to = paused ? JobState::kPaused : JobState::kRunning;
    if (queue_->store_->ChangeState(id, {from}, to, NowMs())) queue_->Announce(id, to);
  }

  void OnProgress(const JobProgress& progress) override {
    std::lock_guard hold(lock_);
    progress_ = progress;
    progress_new_ = true;
  }

  void OnMove(const krxsim::HeadMove& move) override {
    marks.Add(move);
    if (spool_ok) spool.Add(move);
  }

  // The ticker's work: the marks, and now and then the progress and the messages' batch.
  void Tick(bool slow) {
    MarkBatch batch = marks.Take();
    if (!batch.segments.empty() || batch.thinned != 0) {
      queue_->events_->Publish(
          "marks", {{"job", id}, {"segments", batch.segments}, {"thinned", batch.thinned}});
    }
    if (!slow) return;
    std::vector<StoredMessage> messages;
    std::optional<JobProgress> progress;
    {
      std::lock_guard hold(lock_);
      messages.swap(pending_);
      if (progress_new_) progress = progress_;
      progress_new_ = false;
    }
    queue_->store_->AddMessages(id, messages);
    if (progress) queue_->events_->Publish("progress", ProgressJson(id, *progress));
  }

  const int64_t id;
  MarkThinner marks;
  MoveSpool spool;
  bool spool_ok = false;
  bool script_error = false;  // under lock_ while the job runs
  std::atomic<bool> stop_asked{false}, shutdown_asked{false};

 private:
  JobQueue* const queue_;
  std::mutex lock_;
  std::vector<StoredMessage> pending_;
  int64_t seq_ = 0;
  JobProgress progress_;
  bool progress_new_ = false;
};

JobQueue::JobQueue(JobStore* store, EventHub* events, JobExecutor* executor,
                   std::string artifacts, bool held)
    : store_(store),
      events_(events),
      executor_(executor),
      artifacts_(std::move(artifacts)),
      held_(held) {}

JobQueue::~JobQueue() { Shutdown(); }

void JobQueue::Start() { thread_ = std::thread(&JobQueue::Loop, this); }

void JobQueue::Shutdown() {
  {
    std::lock_guard hold(lock_);
    shutdown_ = true;
    if (current_) {
      current_->shutdown_asked = true;
      executor_->Stop();
    }
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void JobQueue::Wake() { wake_.notify_all(); }

void JobQueue::SetHeld(bool held) {
  held_ = held;
  events_->Publish("queue", {{"held", held}});
  wake_.notify_all();
}

void JobQueue::Announce(int64_t id, JobState state, const std::string& note) {
  events_->Publish("state", {{"job", id}, {"state", StateName(state)}, {"note", note}});
}

std::optional<int64_t> JobQueue::running() {
  std::lock_guard hold(lock_);
  if (!current_) return std::nullopt;
  return current_->id;
}

std::vector<int32_t> JobQueue::RunningMarks(int64_t id) {
  std::lock_guard hold(lock_);
  if (!current_ || current_->id != id) return {};
  return current_->marks.Kept();
}

std::string JobQueue::PreviewPath(int64_t id) const {
  return artifacts_ + "/" + std::to_string(id) + ".svg";
}

std::string JobQueue::VerifyPath(int64_t id) const {
  return artifacts_ + "/" + std::to_string(id) + ".verify.json";
}

JobQueue::Control JobQueue::Stop(int64_t id) {
  std::lock_guard hold(lock_);
  if (!current_ || current_->id != id) {
    return store_->Find(id) ? Control::kWrongState : Control::kNoSuchJob;
  }
  current_->stop_asked = true;
  executor_->Stop();
  return Control::kDone;
}

JobQueue::Control JobQueue::Pause(int64_t id) {
  return Switch(id, JobState::kRunning, JobState::kPaused, [this] { executor_->Pause(); });
}

JobQueue::Control JobQueue::Resume(int64_t id) {
  return Switch(id, JobState::kPaused, JobState::kRunning, [this] { executor_->Resume(); });
}

JobQueue::Control JobQueue::Switch(int64_t id, JobState from, JobState to,
                                   const std::function<void()>& act) {
  std::lock_guard hold(lock_);
  if (!current_ || current_->id != id) {
    return store_->Find(id) ? Control::kWrongState : Control::kNoSuchJob;
  }
  if (!store_->ChangeState(id, {from}, to, NowMs())) return Control::kWrongState;
  act();
  Announce(id, to);
  return Control::kDone;
}

JobQueue::Control JobQueue::Cancel(int64_t id) {
  // Under the lock, so that the queue's thread cannot take the job meanwhile.
  std::lock_guard hold(lock_);
  if (!store_->Find(id)) return Control::kNoSuchJob;
  if (!store_->ChangeState(id, {JobState::kQueued}, JobState::kStopped, NowMs(),
                           "cancelled before it ran")) {
    return Control::kWrongState;
  }
  counters.finished[int(JobState::kStopped)].fetch_add(1);
  Announce(id, JobState::kStopped, "cancelled before it ran");
  return Control::kDone;
}

void JobQueue::Loop() {
  for (;;) {
    int64_t id;
    {
      std::unique_lock hold(lock_);
      std::optional<int64_t> next;
      wake_.wait_for(hold, std::chrono::seconds(1), [&] {
        if (shutdown_) return true;
        if (held_) return false;
        next = store_->NextQueued();
        return next.has_value();
      });
      if (shutdown_) return;
      if (held_ || !next) continue;
      id = *next;
      if (!store_->ChangeState(id, {JobState::kQueued}, JobState::kRunning, NowMs())) continue;
      current_ = std::make_shared<Run>(id, this);
      executor_->PrepareForJob();
    }
    Announce(id, JobState::kRunning);
    RunJob(id);
    std::lock_guard hold(lock_);
    current_.reset();
  }
}

void JobQueue::RunJob(int64_t id) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard hold(lock_);
    run = current_;
  }
  std::string error;
  run->spool_ok = run->spool.Open(&error);
  std::vector<uint8_t> package;
  JobOutcome outcome;
  Clock::time_point start = Clock::now();
  if (!store_->LoadPackage(id, &package)) {
    outcome.end = JobOutcome::End::kRefused;
    outcome.error = "the job's package is missing from the database";
  } else {
    std::atomic<bool> over{false};
    std::thread ticker([&] {
      for (int tick = 1; !over.load(); ++tick) {
        std::this_thread::sleep_for(kTick);
        run->Tick(tick % kSlowTicks == 0);
      }
    });
    outcome = executor_->Run(package, run.get());
    over = true;
    ticker.join();
  }
  run->Tick(true);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  counters.run_seconds.fetch_add(seconds);
  if (outcome.end != JobOutcome::End::kRefused) {
    outcome.last.elapsed_s = seconds;
    store_->SetStats(id, StatsJson(outcome).dump());
    if (run->spool_ok) {
      PreviewOptions preview;
      if (WritePreview(&run->spool, PreviewPath(id), preview, &error) == DrawResult::kFailed) {
        std::fprintf(stderr, "vantrel serve: job %lld: preview: %s\n", (long long)id,
                     error.c_str());
      }
      Verification verification;
      if (VerifyMarks(&run->spool, VerifyOptions(), &verification, &error) == DrawResult::kDrawn) {
        WriteFile(VerifyPath(id), VerifyJson(verification).dump());
      }
    }
  }
  JobState state = JobState::kDone;
  std::string note;
  if (run->shutdown_asked) {
    state = JobState::kInterrupted;
    note = "the service ended while the job ran";
  } else if (outcome.end == JobOutcome::End::kRefused) {
    state = JobState::kFailed;
    note = outcome.error;
  } else if (run->stop_asked || outcome.end == JobOutcome::End::kStopped) {
    state = JobState::kStopped;
    note = "stopped by an operator";
  } else if (run->script_error || outcome.end == JobOutcome::End::kScriptError) {
    state = JobState::kFailed;
    note = "a script error";
  }
  store_->ChangeState(id, {JobState::kRunning, JobState::kPaused}, state, NowMs(), note);
  counters.finished[int(state)].fetch_add(1);
  events_->Publish("progress", ProgressJson(id, outcome.last));
  Announce(id, state, note);
}

}  // namespace vantrel::service
