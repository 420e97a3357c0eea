// The service under load: a job of two million lines run with no clients, then with 200 clients
// on the event stream and 50 API requests a second, then alone again. Prints the job's
// end-to-end time under load against the mean of the two runs without (the aim: within 1.10),
// the API requests' p99 latency and the events' delay; then fills the history to 10,000 jobs
// and prints how long a page of the list takes (the aim: under 20 ms).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "service/testing/service_process.h"

namespace vantrel::service::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEventClients = 200;
constexpr int kRequestsPerSecond = 50;
constexpr int kHistory = 10000;

const char kBigJob[] =
    "setunits(units.millimeters)\n"
    "for i = 1, 2000000 do\n"
    "  local y = (i % 2000) / 100 - 10\n"
    "  image.line(-10, y, 10, y + (i % 7) / 100)\n"
    "end\n"
    "report('two million lines')\n";

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Runs the big job and returns its end-to-end time in seconds: from its submission to its end,
// by the service's own clock.
double RunBigJob(httplib::Client* client) {
  int64_t id = SubmitScript(client, kBigJob, "big.lua");
  if (id == 0 || !WaitFor([&] { return JobState(client, id) == "done"; }, 600)) return -1;
  json job = GetJson(client, "/api/jobs/" + std::to_string(id));
  std::printf("  job %lld: %s records, %.0f mm marked\n", (long long)id,
              job["stats"]["records"].dump().c_str(), job["stats"]["marked_mm"].get<double>());
  return double(job["ended"].get<int64_t>() - job["submitted"].get<int64_t>()) / 1000;
}

class Load {
 public:
  // Runs the big job alone, then under load, three times, into *alone and *loaded.
  Load(const ServiceProcess& service, std::vector<double>* loaded, httplib::Client* client,
       std::vector<double>* alone) {
    for (int round = 0; round < 3; ++round) {
      alone->push_back(RunBigJob(client));
      over_ = false;
      connected = 0;
      for (int c = 0; c < kEventClients; ++c) {
        threads_.emplace_back([this, &service] { FollowEvents(service); });
      }
      WaitFor([&] { return connected.load() == kEventClients; });
      threads_.emplace_back([this, &service] { AskApi(service); });
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      loaded->push_back(RunBigJob(client));
      over_ = true;
      // A last event ends the followers' reads.
      client->Post("/api/queue/release", "", "text/plain");
      for (std::thread& t : threads_) t.join();
      threads_.clear();
    }
  }

  std::vector<double> latencies_ms, delays_ms;
  std::atomic<int> connected{0};

 private:
  void FollowEvents(const ServiceProcess& service) {
    auto client = service.Client();
    std::string pending;
    std::vector<double> delays;
    connected.fetch_add(1);
    client->Get("/api/events", [&](const char* data, size_t n) {
      pending.append(data, n);
      int64_t now = NowMs();
      for (size_t at; (at = pending.find("\"t\":")) != std::string::npos;) {
        delays.push_back(double(now - std::atoll(pending.c_str() + at + 4)));
        pending.erase(0, at + 4);
      }
      if (pending.size() > 64) pending.erase(0, pending.size() - 64);
      return !over_.load();
    });
    std::lock_guard hold(lock_);
    delays_ms.insert(delays_ms.end(), delays.begin(), delays.end());
  }

  // 50 requests a second, spread over the list, the status and the running job.
  void AskApi(const ServiceProcess& service) {
    auto client = service.Client();
    const char* paths[] = {"/api/jobs?limit=50", "/api/status", "/api/jobs/1", "/metrics"};
    auto next = Clock::now();
    for (int n = 0; !over_.load(); ++n) {
      next += std::chrono::microseconds(1000000 / kRequestsPerSecond);
      std::this_thread::sleep_until(next);
      auto start = Clock::now();
      client->Get(paths[n % 4]);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::lock_guard hold(lock_);
      latencies_ms.push_back(ms);
    }
  }

  static int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }

  std::atomic<bool> over_{false};
  std::mutex lock_;
  std::vector<std::thread> threads_;
};

int Main() {
  fs::path data = fs::temp_directory_path() / ("vantrel_service_bench." + std::to_string(getpid()));
  fs::remove_all(data);
  int status = 0;
  {
    ServiceProcess service(VANTREL_TOOL, data.string(), {"--release-queue"});
    if (!service.started()) {
      std::fprintf(stderr, "the service did not start\n");
      return 1;
    }
    auto client = service.Client();
    // Alone and under load in turn, three times each: the medians, so that a moment of the
    // machine's other work does not decide.
    std::vector<double> alone, loaded;
    Load load(service, &loaded, client.get(), &alone);
    double baseline = Percentile(alone, 0.5), under_load = Percentile(loaded, 0.5);
    double ratio = under_load / baseline;
    std::printf("2M-line job end to end (median of 3): %.3f s alone, %.3f s with %d event clients "
                "and %d req/s: ratio %.3f (aim <= 1.10)\n",
                baseline, under_load, kEventClients, kRequestsPerSecond, ratio);
    std::printf("API latency under load: p50 %.2f ms, p99 %.2f ms over %zu requests\n",
                Percentile(load.latencies_ms, 0.5), Percentile(load.latencies_ms, 0.99),
                load.latencies_ms.size());
    std::printf("event delay: p50 %.1f ms, p99 %.1f ms, max %.1f ms over %zu deliveries\n",
                Percentile(load.delays_ms, 0.5), Percentile(load.delays_ms, 0.99),
                Percentile(load.delays_ms, 1.0), load.delays_ms.size());
    if (ratio > 1.10) status = 1;

    // The history, filled from 8 clients at once.
    std::vector<std::thread> fillers;
    std::atomic<int> made{3};
    for (int t = 0; t < 8; ++t) {
      fillers.emplace_back([&] {
        auto c = service.Client();
        while (made.fetch_add(1) < kHistory) SubmitScript(c.get(), "report('history')");
      });
    }
    // The queue is released: held again so the history stays as it is listed.
    client->Post("/api/queue/hold", "", "text/plain");
    for (std::thread& t : fillers) t.join();
    std::vector<double> newest, deep;
    for (int i = 0; i < 100; ++i) {
      for (auto [path, into] : {std::pair{"/api/jobs?limit=50", &newest},
                                std::pair{"/api/jobs?limit=50&before=5000", &deep}}) {
        auto start = Clock::now();
        client->Get(path);
        into->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    }
    json counts = GetJson(client.get(), "/api/status")["jobs"];
    int64_t total = 0;
    for (const auto& [state, count] : counts.items()) total += count.get<int64_t>();
    double worst = std::max(Percentile(newest, 0.99), Percentile(deep, 0.99));
    std::printf("a page of 50 out of %lld jobs: newest p50 %.2f ms p99 %.2f ms; from the middle "
                "p50 %.2f ms p99 %.2f ms (aim < 20 ms)\n",
                (long long)total, Percentile(newest, 0.5), Percentile(newest, 0.99),
                Percentile(deep, 0.5), Percentile(deep, 0.99));
    if (worst >= 20) status = 1;
  }
  fs::remove_all(data);
  return status;
}

}  // namespace
}  // namespace vantrel::service::testing

int main() { return vantrel::service::testing::Main(); }
