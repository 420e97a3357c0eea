// The service's API, used as a client would: `vantrel serve` started as a process, every request
// through a real HTTP client.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "service/testing/service_process.h"

namespace vantrel::service::testing {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = VANTREL_EXAMPLES;

// Gives each test a data folder and a service process of its own. A test calls Start() itself,
// before anything that uses client_, so that it can first put files in the folder and choose the
// command line.
class ServiceApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() /
            ("vantrel_service_api." + std::to_string(getpid()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run under the same name would bring its database along, and some
    // tests count on job ids that start at 1.
    fs::remove_all(data_);
  }
  void TearDown() override {
    service_.reset();
    fs::remove_all(data_);
  }
  void Start(const std::vector<std::string>& extra = {}) {
    service_ = std::make_unique<ServiceProcess>(VANTREL_TOOL, data_.string(), extra);
    ASSERT_TRUE(service_->started()) << service_->banner();
    client_ = service_->Client();
  }
  // Counts the jobs on one page, so 500 at most. A reply that is not a JSON object gives -1, so
  // that a failed request is not taken for an empty history.
  int64_t JobCount() {
    json list = GetJson(client_.get(), "/api/jobs?limit=500");
    return list.is_object() ? int64_t(list["jobs"].size()) : -1;
  }
  bool Ask(const std::string& path) {
    httplib::Result r = client_->Post(path.c_str(), "", "text/plain");
    return r && r->status / 100 == 2;
  }

  fs::path data_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServiceApiTest, EveryApiRequestNeedsTheTokenButThePageDoesNot) {
  Start();
  struct stat info {};
  ASSERT_EQ(stat((data_ / "token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(service_->token().size(), 64u);

  // An empty token, a wrong one, and the right one with a character added, which a comparison over
  // the right token's length alone would let through.
  for (std::optional<std::string> token : {std::optional<std::string>(""),
                                           std::optional<std::string>("wrong"),
                                           std::optional(service_->token() + "x")}) {
    auto client = service_->Client(token);
    for (const char* path : {"/api/jobs", "/api/status", "/api/events", "/metrics"}) {
      httplib::Result r = client->Get(path);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << path;
    }
    httplib::Result r = client->Post("/api/jobs", ReadFile(kExamples + "/rosette.lua"),
                                     "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(client->Post("/api/queue/release", "", "text/plain")->status, 401);
  }
  // Asked with the right token: the refused uploads stored no job, and the refused releases left
  // the queue held.
  EXPECT_EQ(JobCount(), 0);
  EXPECT_TRUE(GetJson(client_.get(), "/api/status")["held"].get<bool>());

  auto anonymous = service_->Client("");
  httplib::Result page = anonymous->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<canvas"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("connect-src 'self'"),
            std::string::npos);
  // Nothing but the page's own files is served.
  for (const char* path : {"/../token", "/vantrel.db", "/token", "/%2e%2e/token", "/www/app.js"}) {
    httplib::Result r = anonymous->Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << path;
  }
  // The token is never in what the service prints.
  EXPECT_EQ(service_->banner().find(service_->token()), std::string::npos);
}

TEST_F(ServiceApiTest, AJobWaitsForTheReleasedQueueThenRunsToItsEnd) {
  Start();
  int64_t id = SubmitScript(client_.get(), ReadFile(kExamples + "/rosette.lua"), "rosette.lua");
  ASSERT_GT(id, 0);
  // Gives a queue that ran despite being held the time to take the job; asked at once, the state
  // could be "queued" either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(JobState(client_.get(), id), "queued");

  ASSERT_TRUE(Ask("/api/queue/release"));
  ASSERT_TRUE(WaitFor([&] { return JobState(client_.get(), id) == "done"; }));
  json job = GetJson(client_.get(), "/api/jobs/" + std::to_string(id));
  EXPECT_EQ(job["name"], "rosette.lua");
  // The history is compared because polling for the state could miss a short "running" between two
  // looks.
  std::vector<std::string> states;
  for (const json& h : job["history"]) states.push_back(h["state"]);
  EXPECT_EQ(states, (std::vector<std::string>{"queued", "running", "done"}));
  ASSERT_FALSE(job["messages"].empty());
  EXPECT_EQ(job["messages"].back()["text"], "[2,-1]Rosette marked");
  EXPECT_GT(job["stats"]["marked_mm"].get<double>(), 100);
  EXPECT_LE(job["submitted"].get<int64_t>(), job["started"].get<int64_t>());
  EXPECT_LE(job["started"].get<int64_t>(), job["ended"].get<int64_t>());

  httplib::Result svg = client_->Get(("/api/jobs/" + std::to_string(id) + "/preview.svg").c_str());
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->status, 200);
  EXPECT_NE(svg->body.find("<svg"), std::string::npos);
  json verify = GetJson(client_.get(), "/api/jobs/" + std::to_string(id) + "/verify");
  ASSERT_TRUE(verify.is_object());
  EXPECT_TRUE(verify["symbols"].empty());

  std::string metrics = client_->Get("/metrics")->body;
  EXPECT_NE(metrics.find("vantrel_jobs_finished_total{state=\"done\"} 1"), std::string::npos);
  EXPECT_NE(metrics.find("vantrel_jobs_submitted_total 1"), std::string::npos);
}

TEST_F(ServiceApiTest, AScriptWithArtworkAndPackOptionsIsPackedAsPackWouldDoIt) {
  Start({"--release-queue"});
  // Each part is field, content, file name and type. The number after the colon is the image's id:
  // the second part becomes --raster-image=1=PATH, and the options become --raster-size=24,16 and
  // --units=mm.
  httplib::MultipartFormDataItems parts = {
      {"job", ReadFile(kExamples + "/artwork.lua"), "artwork.lua", "text/plain"},
      {"raster-image:1", ReadFile(kExamples + "/artwork/logo.png"), "logo.png", "image/png"},
      {"vector-image:2", ReadFile(kExamples + "/artwork/bracket.dxf"), "bracket.dxf", ""},
      {"options", R"({"units": "mm", "raster-size": "24,16"})", "", ""},
  };
  httplib::Result r = client_->Post("/api/jobs", parts);
  ASSERT_TRUE(r);
  // Checked before the body is parsed: an error's body need not be JSON, and json::parse would
  // throw on it.
  ASSERT_EQ(r->status, 201) << r->body;
  int64_t id = json::parse(r->body)["id"];
  ASSERT_TRUE(WaitFor([&] { return JobState(client_.get(), id) == "done"; }));
  EXPECT_EQ(GetJson(client_.get(), "/api/jobs/" + std::to_string(id))["name"], "artwork.lua");
  // Nothing of the upload stays in the scratch folder.
  EXPECT_TRUE(fs::is_empty(data_ / "uploads"));
}

TEST_F(ServiceApiTest, ABadSubmissionIsRefusedWithItsReasonAndNotQueued) {
  Start({"--max-body", "1"});
  std::string script = ReadFile(kExamples + "/rosette.lua");
  // `reason` is a piece of text that the reply must hold. The damaged package is given with its
  // length, because a string made from the literal alone would end at its first zero byte.
  // "furlongs" passes the service's own check of the options, which looks at a value's type, and
  // is refused by the builder.
  struct Case {
    const char* what;
    httplib::MultipartFormDataItems parts;
    const char* reason;
  } cases[] = {
      {"no job", {{"name", "x", "", ""}}, "no job given"},
      {"a damaged package",
       {{"job", std::string("\xb2\x90\x1a\xfc\x02\x00\x00\x00\xff\xff", 10), "a.pkg", ""}},
       "not valid"},
      {"an option that names a file", {{"job", script, "a.lua", ""},
                                       {"options", R"({"prologue": "/etc/passwd"})", "", ""}},
       "not an option"},
      {"an option's bad value", {{"job", script, "a.lua", ""},
                                 {"options", R"({"units": "furlongs"})", "", ""}},
       "--units"},
      {"options that are not an object", {{"job", script, "a.lua", ""}, {"options", "[1]", "", ""}},
       "JSON object"},
      {"an unknown part", {{"job", script, "a.lua", ""}, {"output", "/tmp/x", "", ""}},
       "unknown part"},
      {"a font name that is a path", {{"job", script, "a.lua", ""}, {"font", "../../token", "", ""}},
       "installed Hershey font"},
      {"a picture cut short", {{"job", script, "a.lua", ""},
                               {"raster-image:1", ReadFile(kExamples + "/artwork/logo.png")
                                                      .substr(0, 100), "logo.png", ""}},
       "logo.png"},
  };
  for (const Case& c : cases) {
    httplib::Result r = client_->Post("/api/jobs", c.parts);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 400) << c.what;
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << c.what << ": " << r->body;
    // Uploads are unpacked under the data folder, whose path must not reach the client. The cut
    // picture is stored as image-N.png, so "logo.png" in the reply shows that the client's name
    // was put in place of the path.
    EXPECT_EQ(r->body.find(data_.string()), std::string::npos) << c.what << ": " << r->body;
  }
  // A body beyond --max-body.
  httplib::Result big = client_->Post("/api/jobs", std::string(1 << 21, 'x'),
                                      "application/octet-stream");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(JobCount(), 0);
}

TEST_F(ServiceApiTest, TheRunningJobIsPausedResumedAndStoppedAndAQueuedOneCancelled) {
  Start();
  int64_t running = SubmitScript(client_.get(), LongJob(30));
  int64_t waiting = SubmitScript(client_.get(), LongJob(30));
  ASSERT_GT(waiting, 0);
  std::string path = "/api/jobs/" + std::to_string(running);
  std::string other = "/api/jobs/" + std::to_string(waiting);
  // Nothing to control yet but the queue.
  EXPECT_EQ(client_->Post((path + "/stop").c_str(), "", "text/plain")->status, 409);
  EXPECT_EQ(client_->Post("/api/jobs/999/stop", "", "text/plain")->status, 404);
  ASSERT_TRUE(Ask("/api/queue/release"));
  ASSERT_TRUE(WaitFor([&] { return JobState(client_.get(), running) == "running"; }));
  // Held again so that the second job is not taken should the first one end: it must still be
  // queued when it is cancelled below. The job already running goes on.
  ASSERT_TRUE(Ask("/api/queue/hold"));
  // The controls below are for the script itself: it has begun once it has said so. (The job is
  // "running" from the moment the queue takes it, before the device is even connected.)
  ASSERT_TRUE(WaitFor([&] {
    json messages = GetJson(client_.get(), path)["messages"];
    return messages.is_array() && !messages.empty();
  }));

  ASSERT_TRUE(Ask(path + "/pause"));
  // Read straight after the reply, with no WaitFor: a pause or a resume must have taken effect by
  // the time it is answered.
  EXPECT_EQ(JobState(client_.get(), running), "paused");
  EXPECT_EQ(client_->Post((path + "/pause").c_str(), "", "text/plain")->status, 409);
  ASSERT_TRUE(Ask(path + "/resume"));
  EXPECT_EQ(JobState(client_.get(), running), "running");
  ASSERT_TRUE(Ask(other + "/cancel"));
  // A cancelled job ends as "stopped", the same state as one stopped while it ran. A second cancel
  // finds it ended and gets 409.
  EXPECT_EQ(JobState(client_.get(), waiting), "stopped");
  EXPECT_EQ(client_->Post((other + "/cancel").c_str(), "", "text/plain")->status, 409);

  ASSERT_TRUE(Ask(path + "/stop"));
  ASSERT_TRUE(WaitFor([&] { return JobState(client_.get(), running) == "stopped"; }));
  json job = GetJson(client_.get(), path);
  ASSERT_FALSE(job["messages"].empty());
  EXPECT_EQ(job["messages"].back()["text"], "[1,0]Interrupted!");
  EXPECT_LT(job["stats"]["elapsed_s"].get<double>(), 20);
}

TEST_F(ServiceApiTest, TheEventStreamTellsStatesMessagesProgressAndMarks) {
  Start();
  // The listener's thread writes this, and the test reads it only after join(), so it needs no
  // lock. `enough` is used by both threads while they run, hence atomic.
  std::string events;
  std::atomic<bool> enough{false};
  auto listener = service_->Client();
  std::thread follow([&] {
    listener->Get("/api/events", [&](const char* data, size_t n) {
      events.append(data, n);
      return !enough.load();
    });
  });
  // The job is submitted only once the service counts the listener as connected; otherwise its
  // first events could be sent before the stream is open.
  ASSERT_TRUE(WaitFor([&] { return service_->Client()->Get("/metrics")->body.find(
                                       "vantrel_event_clients 1") != std::string::npos; }));
  int64_t id = SubmitScript(client_.get(), ReadFile(kExamples + "/rosette.lua"));
  ASSERT_TRUE(Ask("/api/queue/release"));
  ASSERT_TRUE(WaitFor([&] { return JobState(client_.get(), id) == "done"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Set before the queue is held: the receiver looks at it only when data arrives, so a hold event
  // that came first could be read with `enough` still false and leave join() waiting.
  enough = true;
  // A last event ends the listener's read.
  Ask("/api/queue/hold");
  follow.join();
  for (const char* expected : {"event: queue", "event: state", "\"state\":\"running\"",
                               "\"state\":\"done\"", "event: message", "Rosette marked",
                               "event: progress", "event: marks"}) {
    EXPECT_NE(events.find(expected), std::string::npos) << expected;
  }
}

TEST_F(ServiceApiTest, TheHistoryIsListedAPageAtATime) {
  Start();
  // In a new database the ids run from 1 to 7. The queue stays held, so apart from the cancelled
  // job 2 they all remain queued.
  for (int i = 0; i < 7; ++i) ASSERT_GT(SubmitScript(client_.get(), "report('x')"), 0);
  ASSERT_TRUE(Ask("/api/jobs/2/cancel"));
  json first = GetJson(client_.get(), "/api/jobs?limit=3");
  ASSERT_EQ(first["jobs"].size(), 3u);
  EXPECT_EQ(first["jobs"][0]["id"], 7);
  // The newest come first: 7, 6, 5. next_before is the last id shown and `before` leaves that id
  // out, so the next page starts at 4, with no job repeated or skipped.
  EXPECT_EQ(first["next_before"], 5);
  json second = GetJson(client_.get(), "/api/jobs?limit=3&before=5");
  EXPECT_EQ(second["jobs"][0]["id"], 4);
  json stopped = GetJson(client_.get(), "/api/jobs?state=stopped");
  ASSERT_EQ(stopped["jobs"].size(), 1u);
  EXPECT_EQ(stopped["jobs"][0]["id"], 2);
  // A limit lies between 1 and 500 and must be a number to its last character: "1x" is refused,
  // not read as 1. An unknown state is an error too, not an empty list.
  for (const char* bad : {"/api/jobs?limit=0", "/api/jobs?limit=501", "/api/jobs?before=-1",
                          "/api/jobs?state=lost", "/api/jobs?limit=1x"}) {
    EXPECT_EQ(client_->Get(bad)->status, 400) << bad;
  }
  EXPECT_EQ(client_->Get("/api/jobs/99")->status, 404);
  // Job 7 exists but is still queued, so its preview gives 409, where an unknown id gives 404.
  EXPECT_EQ(client_->Get("/api/jobs/7/preview.svg")->status, 409);
}

TEST_F(ServiceApiTest, HttpsWithACertificateAndKey) {
  // SetUp() leaves no folder behind, and openssl needs one to write to before the service starts.
  fs::create_directories(data_);
  std::string cert = (data_ / "cert.pem").string(), key = (data_ / "key.pem").string();
  std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 "
                     "-keyout " + key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Start({"--cert", cert, "--key", key});
  EXPECT_NE(service_->banner().find("https://"), std::string::npos);
  httplib::SSLClient tls("127.0.0.1", service_->port());
  tls.enable_server_certificate_verification(false);
  tls.set_bearer_token_auth(service_->token().c_str());
  httplib::Result r = tls.Get("/api/status");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Plain HTTP gets no answer.
  EXPECT_FALSE(client_->Get("/api/status"));
}

TEST_F(ServiceApiTest, AGivenTokenFileIsUsedAndOneOthersMayReadIsRefused) {
  fs::create_directories(data_);
  std::string file = (data_ / "given-token").string();
  {
    std::ofstream out(file);
    out << "s3cret-token\n";
  }
  // Set outright, since the mode of a newly written file depends on the umask. The same file is
  // accepted below once its mode is 0600, so the mode alone decides.
  chmod(file.c_str(), 0644);
  ServiceProcess refused(VANTREL_TOOL, data_.string(), {"--token-file", file});
  EXPECT_FALSE(refused.started());
  chmod(file.c_str(), 0600);
  Start({"--token-file", file});
  EXPECT_EQ(service_->Client("s3cret-token")->Get("/api/status")->status, 200);
  EXPECT_FALSE(fs::exists(data_ / "token"));
}

}  // namespace
}  // namespace vantrel::service::testing
