/*
 * Serves the operator's page, the JSON API, the event stream and the metrics over HTTP. Each
 * request passes the token check first, then its route's handler, which works on the store, the
 * queue and the event hub through the shared context, and is counted at the end. Handlers keep no
 * state of their own between requests. A submitted job is stored, announced to the event clients
 * and only then offered to the queue.
 */
#include "service/http_api.h"

#include <httplib.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace vantrel::service {

namespace {

using nlohmann::json;
using httplib::Request;
using httplib::Response;

// The page's files; nothing else is served from a folder.
const std::pair<const char*, const char*> kPageFiles[] = {
    {"index.html", "text/html; charset=utf-8"},
    {"app.js", "text/javascript; charset=utf-8"},
    {"style.css", "text/css; charset=utf-8"},
};
// The page talks to nothing but the service that served it.
const char kPagePolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
    "connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

constexpr int kDefaultPage = 50, kLongestPage = 500;
// The longest the event stream stays silent; also how long one call of Next may block a server
// thread.
constexpr auto kKeepAlive = std::chrono::seconds(15);

// The server handles a request on one thread from the pre-routing handler to the logger, so the
// start time can travel in a thread-local variable.
thread_local std::chrono::steady_clock::time_point request_start;

void Reply(Response& res, int status, const json& body) {
  res.status = status;
  // Job names and script messages may hold bytes that are not UTF-8. By default dump would throw
  // on them; here they are replaced.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                  "application/json");
}

void Error(Response& res, int status, const std::string& text) {
  Reply(res, status, {{"error", text}});
}

// A whole number from the text, or `fallback` when empty; nullopt when it is not one.
std::optional<int64_t> Number(const std::string& text, int64_t fallback) {
  if (text.empty()) return fallback;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that does not fit, so the end is checked as well: "12"
  // gives 12, while "12x", "-1" and a number too large for 64 bits give nullopt.
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
  return v;
}

// A time of 0 stands for a moment that has not come, such as the end of a running job, and is sent
// as null.
json Time(int64_t ms) { return ms == 0 ? json(nullptr) : json(ms); }

json JobJson(const JobRecord& j) {
  return {{"id", j.id},
          {"name", j.name},
          {"state", StateName(j.state)},
          {"submitted", Time(j.submitted_ms)},
          {"started", Time(j.started_ms)},
          {"ended", Time(j.ended_ms)},
          {"package_size", j.package_size},
          {"stats", json::parse(j.stats_json, nullptr, false)}};
}

json MessagesJson(const std::vector<StoredMessage>& messages) {
  json out = json::array();
  for (const StoredMessage& m : messages) {
    out.push_back({{"seq", m.seq}, {"at", m.at_ms}, {"text", m.text}});
  }
  return out;
}

int64_t JobId(const Request& req) {
  // The routes let only digits through, so the number can fail only by overflow. It then becomes
  // 0, which the store's Add returns for a failure and no job has as its id.
  return Number(req.matches[1].str(), 0).value_or(0);
}

// *found tells a missing file from an empty one, as both give empty text.
std::string ReadWhole(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = bool(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's own files stay open, because a browser that loads them sends no token. A new route
// outside these prefixes would be open as well.
bool NeedsToken(const std::string& path) {
  return path.starts_with("/api/") || path == "/api" || path == "/metrics";
}

class Api {
 public:
  explicit Api(ApiContext* c) : c_(c) {}

  void Install(httplib::Server* s) {
    // Runs before the route is looked up, so an unknown path under /api/ gets 401 without the
    // token and 404 only with it.
    s->set_pre_routing_handler([this](const Request& req, Response& res) {
      request_start = std::chrono::steady_clock::now();
      if (!NeedsToken(req.path) || c_->token->Accepts(req.get_header_value("Authorization"))) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      res.set_header("WWW-Authenticate", "Bearer realm=\"vantrel\"");
      Error(res, 401, "a bearer token is needed (Authorization: Bearer TOKEN)");
      return httplib::Server::HandlerResponse::Handled;
    });
    s->set_logger([this](const Request&, const Response& res) {
      c_->metrics->Count(res.status, std::chrono::duration<double>(
                                         std::chrono::steady_clock::now() - request_start)
                                         .count());
    });
    s->set_error_handler([](const Request&, Response& res) {
      // The server also calls this for error answers that a handler has already written; their
      // text must stay.
      if (!res.body.empty()) return;
      if (res.status == 413) return Error(res, 413, "the request body is too large");
      Error(res, res.status, res.status == 404 ? "not found" : "request refused");
    });
    s->set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
      Error(res, 500, "internal error");
    });

    for (const auto& [name, type] : kPageFiles) {
      // Copied into strings that the handler captures by value, as it is called long after this
      // loop has ended.
      std::string route = std::string("/") + name, mime = type, file = name;
      auto serve = [this, mime, file](const Request&, Response& res) {
        res.set_header("Content-Security-Policy", kPagePolicy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-cache");
        // LoadPage must have filled the map before requests come: operator[] would add an empty
        // entry for a missing name, and handlers run on several threads.
        res.set_content(c_->page[file], mime);
      };
      s->Get(route, serve);
      if (file == "index.html") s->Get("/", serve);
    }

    s->Get("/api/status", [this](const Request&, Response& res) { Status(res); });
    s->Get("/api/jobs", [this](const Request& req, Response& res) { List(req, res); });
    s->Post("/api/jobs", [this](const Request& req, Response& res) { Submit(req, res); });
    s->Get(R"(/api/jobs/(\d+))", [this](const Request& req, Response& res) { Show(req, res); });
    s->Get(R"(/api/jobs/(\d+)/messages)",
           [this](const Request& req, Response& res) { Messages(req, res); });
    s->Get(R"(/api/jobs/(\d+)/marks)", [this](const Request& req, Response& res) {
      Reply(res, 200, {{"job", JobId(req)}, {"segments", c_->queue->RunningMarks(JobId(req))}});
    });
    s->Get(R"(/api/jobs/(\d+)/preview\.svg)",
           [this](const Request& req, Response& res) { Preview(req, res); });
    s->Get(R"(/api/jobs/(\d+)/verify)",
           [this](const Request& req, Response& res) { Verify(req, res); });
    s->Post(R"(/api/jobs/(\d+)/(stop|pause|resume|cancel))",
            [this](const Request& req, Response& res) { Control(req, res); });
    s->Post(R"(/api/queue/(hold|release))", [this](const Request& req, Response& res) {
      c_->queue->SetHeld(req.matches[1] == "hold");
      Reply(res, 200, {{"held", c_->queue->held()}});
    });
    s->Get("/api/events", [this](const Request& req, Response& res) { Events(req, res); });
    s->Get("/metrics", [this](const Request&, Response& res) {
      res.set_content(c_->metrics->Render(c_->store, c_->queue, c_->events),
                      "text/plain; version=0.0.4");
    });
  }

 private:
  void Status(Response& res) {
    json counts = json::object();
    // States that the store does not return are absent from the object.
    for (const auto& [state, count] : c_->store->CountByState()) counts[StateName(state)] = count;
    std::optional<int64_t> running = c_->queue->running();
    Reply(res, 200,
          {{"held", c_->queue->held()},
           {"running", running ? json(*running) : json(nullptr)},
           {"jobs", counts}});
  }

  void List(const Request& req, Response& res) {
    std::optional<int64_t> before = Number(req.get_param_value("before"), 0);
    std::optional<int64_t> limit = Number(req.get_param_value("limit"), kDefaultPage);
    std::optional<JobState> state;
    if (req.has_param("state")) {
      state = StateFromName(req.get_param_value("state"));
      if (!state) return Error(res, 400, "state: not one of the job states");
    }
    // A missing parameter has taken its default by now, so nullopt here means text that is not a
    // whole number.
    if (!before || !limit || *limit < 1 || *limit > kLongestPage) {
      return Error(res, 400, "before and limit (1 to 500) are whole numbers");
    }
    json jobs = json::array();
    std::vector<JobRecord> page = c_->store->List(*before, int(*limit), state);
    for (const JobRecord& j : page) jobs.push_back(JobJson(j));
    // A full page may have more behind it, so its last id becomes the next "before". With a limit
    // of 50, 50 jobs give that id and 49 give null; if exactly 50 exist, the following page is
    // empty.
    json next = page.size() == size_t(*limit) ? json(page.back().id) : json(nullptr);
    Reply(res, 200, {{"jobs", jobs}, {"next_before", next}});
  }

  void Submit(const Request& req, Response& res) {
    Submission submission;
    std::string error;
    bool built;
    if (req.is_multipart_form_data()) {
      std::vector<UploadPart> parts;
      for (const auto& [field, part] : req.files) {
        parts.push_back({field, part.filename, part.content});
      }
      built = SubmissionFromParts(parts, c_->scratch, c_->build, &submission, &error);
    } else {
      built = SubmissionFromBody(req.body, req.get_param_value("name"), c_->scratch, c_->build,
                                 &submission, &error);
    }
    if (!built) {
      // Counts only submissions that could not be built; a failure to store one is answered with
      // 500 and not counted here.
      c_->metrics->CountRefused();
      return Error(res, 400, error);
    }
    int64_t id = c_->store->Add(submission.name, submission.package, NowMs(), &error);
    if (id == 0) return Error(res, 500, "the job could not be stored: " + error);
    c_->metrics->CountSubmitted();
    // Comes after Add, so a client that hears of the job can already fetch it, and before Wake, so
    // that "queued" is published before the queue is told to look for work.
    c_->events->Publish("state", {{"job", id}, {"state", "queued"}, {"note", "submitted"}});
    c_->queue->Wake();
    res.set_header("Location", "/api/jobs/" + std::to_string(id));
    Reply(res, 201, {{"id", id}, {"state", "queued"}, {"held", c_->queue->held()}});
  }

  void Show(const Request& req, Response& res) {
    std::optional<JobRecord> job = c_->store->Find(JobId(req));
    if (!job) return Error(res, 404, "no such job");
    json out = JobJson(*job);
    json history = json::array();
    for (const HistoryEntry& h : c_->store->History(job->id)) {
      history.push_back({{"at", h.at_ms}, {"state", StateName(h.state)}, {"note", h.note}});
    }
    out["history"] = history;
    constexpr int kShown = 1000;
    // Asks for one more than is shown, to learn whether others follow: 1001 messages found means
    // messages_more is true and 1000 are sent.
    std::vector<StoredMessage> messages = c_->store->Messages(job->id, 0, kShown + 1);
    out["messages_more"] = messages.size() > kShown;
    if (messages.size() > kShown) messages.resize(kShown);
    out["messages"] = MessagesJson(messages);
    Reply(res, 200, out);
  }

  void Messages(const Request& req, Response& res) {
    // Tells an unknown job from one without messages, which gives an empty list.
    if (!c_->store->Find(JobId(req))) return Error(res, 404, "no such job");
    std::optional<int64_t> after = Number(req.get_param_value("after"), 0);
    std::optional<int64_t> limit = Number(req.get_param_value("limit"), 1000);
    if (!after || !limit || *limit < 1 || *limit > 10000) {
      return Error(res, 400, "after and limit (1 to 10000) are whole numbers");
    }
    Reply(res, 200,
          {{"messages", MessagesJson(c_->store->Messages(JobId(req), *after, int(*limit)))}});
  }

  // A file the queue wrote after the job, or why there is none.
  bool Artifact(const Request& req, Response& res, const std::string& path, std::string* text) {
    std::optional<JobRecord> job = c_->store->Find(JobId(req));
    if (!job) {
      Error(res, 404, "no such job");
      return false;
    }
    bool found = false;
    *text = ReadWhole(path, &found);
    if (!found) {
      // The missing file means different things: a finished job will never have one (404), while
      // for any other the client may ask again later (409).
      Error(res, IsFinal(job->state) ? 404 : 409,
            IsFinal(job->state) ? "the job marked nothing" : "the job has not ended yet");
    }
    return found;
  }

  void Preview(const Request& req, Response& res) {
    std::string svg;
    if (!Artifact(req, res, c_->queue->PreviewPath(JobId(req)), &svg)) return;
    // The drawing may use inline styles but can run no script and load nothing, even when opened
    // as a page by itself.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(svg, "image/svg+xml");
  }

  void Verify(const Request& req, Response& res) {
    std::string text;
    if (!Artifact(req, res, c_->queue->VerifyPath(JobId(req)), &text)) return;
    res.set_content(text, "application/json");
  }

  void Control(const Request& req, Response& res) {
    int64_t id = JobId(req);
    std::string action = req.matches[2];
    // The route admits four words only, so the last branch below can be nothing but "cancel".
    JobQueue::Control done = action == "stop"    ? c_->queue->Stop(id)
                             : action == "pause" ? c_->queue->Pause(id)
                             : action == "resume" ? c_->queue->Resume(id)
                                                  : c_->queue->Cancel(id);
    if (done == JobQueue::Control::kNoSuchJob) return Error(res, 404, "no such job");
    if (done == JobQueue::Control::kWrongState) {
      // Read again only for the message. The job may have moved on since the refusal, so the state
      // named here can be newer than the one that caused it.
      std::optional<JobRecord> job = c_->store->Find(id);
      std::string state = job ? std::string(StateName(job->state)) : "gone";
      return Error(res, 409, "cannot " + action + " a job that is " + state);
    }
    // 202 because the action has been asked for, not necessarily finished.
    Reply(res, 202, {{"id", id}, {"asked", action}});
  }

  void Events(const Request& req, Response& res) {
    // Shared because the provider below is copied and called after this method has returned.
    auto cursor = std::make_shared<uint64_t>(c_->events->Latest());
    // A client that reconnects goes on after the last event it saw: with the newest at 40, a
    // header of 35 brings 36 to 40. No header, or an id above the newest (ids begin at 1 again
    // with a new hub), starts at the newest.
    if (std::optional<int64_t> last = Number(req.get_header_value("Last-Event-ID"), -1);
        last && *last >= 0 && uint64_t(*last) <= *cursor) {
      *cursor = uint64_t(*last);
    }
    EventHub* hub = c_->events;
    // Balanced by the release callback below, which the server calls when the response is over,
    // however it ended.
    hub->clients.fetch_add(1);
    auto first = std::make_shared<bool>(true);
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub, cursor, first](size_t, httplib::DataSink& sink) {
          std::string out;
          // The first call answers without waiting, so the client sees at once that the stream is
          // open. It also sets the client's delay before reconnecting to 2000 ms.
          if (*first) {
            out = "retry: 2000\n: connected\n\n";
            *first = false;
          } else if (!hub->Next(cursor.get(), kKeepAlive, &out)) {
            // The hub was closed: the stream ends in the regular way, so open clients do not hold
            // up the service's end.
            sink.done();
            return true;
          }
          // A line that starts with a colon is ignored by event stream clients. Sending it keeps
          // an idle connection open and lets the write fail when the client is gone.
          if (out.empty()) out = ": keep-alive\n\n";
          return sink.write(out.data(), out.size());
        },
        [hub](bool) { hub->clients.fetch_sub(1); });
  }

  ApiContext* const c_;
};

}  // namespace

// The caller must keep the result for as long as the server handles requests: the handlers hold a
// plain pointer to the Api object. The context must live as long too.
std::shared_ptr<void> InstallApi(httplib::Server* server, ApiContext* context) {
  auto api = std::make_shared<Api>(context);
  api->Install(server);
  return api;
}

// Reads the files into memory, so a later change in the folder shows only after another load.
// Stops at the first missing file, with those before it already in *page.
bool LoadPage(const std::string& folder, std::map<std::string, std::string>* page,
              std::string* error) {
  for (const auto& [name, type] : kPageFiles) {
    bool found = false;
    (*page)[name] = ReadWhole(folder + "/" + name, &found);
    if (!found) {
      *error = folder + "/" + name + ": the operator's page is missing (see --www)";
      return false;
    }
  }
  return true;
}

}  // namespace vantrel::service
