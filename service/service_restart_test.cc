// The service killed with SIGKILL and started again on the same data folder: every accepted job
// and its history remain, a job that ran is interrupted and not run again, and an upload cut
// short leaves nothing behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "service/testing/service_process.h"

namespace vantrel::service::testing {
namespace {

namespace fs = std::filesystem;

class ServiceRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() /
            ("vantrel_service_restart." + std::to_string(getpid()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_);
  }
  void TearDown() override {
    service_.reset();
    fs::remove_all(data_);
  }
  void Start() {
    service_ = std::make_unique<ServiceProcess>(VANTREL_TOOL, data_.string());
    ASSERT_TRUE(service_->started()) << service_->banner();
    client_ = service_->Client();
  }
  std::vector<std::string> History(int64_t id) {
    std::vector<std::string> states;
    json job = GetJson(client_.get(), "/api/jobs/" + std::to_string(id));
    if (job.is_object()) {
      for (const json& h : job["history"]) states.push_back(h["state"]);
    }
    return states;
  }

  fs::path data_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServiceRestartTest, WhileTheQueueIsHeldEveryJobStaysQueuedAndTheQueueHeld) {
  Start();
  std::vector<int64_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(SubmitScript(client_.get(), "report('kept')"));
  ASSERT_TRUE(client_->Post("/api/jobs/2/cancel", "", "text/plain"));
  service_->Kill();
  Start();
  EXPECT_TRUE(GetJson(client_.get(), "/api/status")["held"].get<bool>());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(JobState(client_.get(), ids[0]), "queued");
  EXPECT_EQ(JobState(client_.get(), ids[1]), "stopped");
  EXPECT_EQ(JobState(client_.get(), ids[2]), "queued");
  EXPECT_EQ(History(ids[1]), (std::vector<std::string>{"queued", "stopped"}));
}

TEST_F(ServiceRestartTest, AJobThatRanIsInterruptedAndNotRunAgain) {
  Start();
  int64_t done = SubmitScript(client_.get(), "report('first')");
  int64_t running = SubmitScript(client_.get(), LongJob(60));
  int64_t next = SubmitScript(client_.get(), "report('after the restart')");
  ASSERT_TRUE(client_->Post("/api/queue/release", "", "text/plain"));
  ASSERT_TRUE(WaitFor([&] {
    json job = GetJson(client_.get(), "/api/jobs/" + std::to_string(running));
    return job.is_object() && job["state"] == "running" && !job["messages"].empty();
  }));
  // The messages reach the database in batches; a moment for the first to land.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  service_->Kill();

  Start();
  EXPECT_EQ(JobState(client_.get(), done), "done");
  EXPECT_EQ(History(done), (std::vector<std::string>{"queued", "running", "done"}));
  EXPECT_EQ(JobState(client_.get(), running), "interrupted");
  EXPECT_EQ(History(running), (std::vector<std::string>{"queued", "running", "interrupted"}));
  json job = GetJson(client_.get(), "/api/jobs/" + std::to_string(running));
  EXPECT_FALSE(job["messages"].empty());
  EXPECT_NE(job["ended"], nullptr);
  // Released again: the next job runs, the interrupted one does not.
  ASSERT_TRUE(client_->Post("/api/queue/release", "", "text/plain"));
  ASSERT_TRUE(WaitFor([&] { return JobState(client_.get(), next) == "done"; }));
  EXPECT_EQ(JobState(client_.get(), running), "interrupted");
  EXPECT_EQ(History(running).size(), 3u);
}

// A connection to the service on loopback, for a request written by hand.
int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

TEST_F(ServiceRestartTest, AnUploadCutShortLeavesNothingAndEveryAcceptedJobStays) {
  Start();
  // Jobs submitted as fast as they are answered, from two clients, while a third upload hangs
  // half sent; the kill comes in the middle of it all.
  std::mutex lock;
  std::set<int64_t> accepted;
  std::atomic<bool> killed{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 2; ++c) {
    clients.emplace_back([&] {
      auto client = service_->Client();
      while (!killed.load()) {
        int64_t id = SubmitScript(client.get(), "report('fast')");
        if (id == 0) return;
        std::lock_guard hold(lock);
        accepted.insert(id);
      }
    });
  }
  int fd = Connect(service_->port());
  ASSERT_GE(fd, 0);
  std::string head = "POST /api/jobs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                     service_->token() + "\r\nContent-Length: " + std::to_string(1 << 20) +
                     "\r\nContent-Type: application/octet-stream\r\n\r\n" +
                     std::string(1 << 19, '-');
  ASSERT_EQ(send(fd, head.data(), head.size(), 0), ssize_t(head.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  service_->Kill();
  killed = true;
  for (std::thread& t : clients) t.join();
  close(fd);

  Start();
  ASSERT_FALSE(accepted.empty());
  std::set<int64_t> stored;
  for (std::string page = "/api/jobs?limit=500";;) {
    json list = GetJson(client_.get(), page);
    ASSERT_TRUE(list.is_object());
    for (const json& j : list["jobs"]) {
      stored.insert(j["id"].get<int64_t>());
      EXPECT_EQ(j["state"], "queued");
    }
    if (list["next_before"].is_null()) break;
    page = "/api/jobs?limit=500&before=" + std::to_string(list["next_before"].get<int64_t>());
  }
  // Every job whose id was returned is there; at most the one being stored at the kill is
  // there besides.
  for (int64_t id : accepted) EXPECT_TRUE(stored.count(id)) << id;
  EXPECT_LE(stored.size(), accepted.size() + 2);
  EXPECT_TRUE(fs::is_empty(data_ / "uploads"));
}

}  // namespace
}  // namespace vantrel::service::testing
