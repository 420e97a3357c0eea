#include "service/service.h"

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "service/access_token.h"
#include "service/event_hub.h"
#include "service/http_api.h"
#include "service/job_queue.h"
#include "service/job_store.h"
#include "service/metrics.h"
#include "service/runner_executor.h"

#ifndef VANTREL_SERVICE_SOURCE_PAGE
#define VANTREL_SERVICE_SOURCE_PAGE ""
#endif

namespace vantrel::service {

namespace {

namespace fs = std::filesystem;

int StartError(const std::string& text) {
  std::fprintf(stderr, "vantrel serve: %s\n", text.c_str());
  return 2;
}

bool SplitListen(const std::string& listen, std::string* host, int* port) {
  size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  *host = listen.substr(0, colon);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') {
    *host = host->substr(1, host->size() - 2);
  }
  std::string digits = listen.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *port = std::atoi(digits.c_str());
  return *port <= 65535;
}

// The data folder and its parts; a scratch folder left by a service killed during an upload
// is emptied.
bool PrepareData(const std::string& data, std::string* error) {
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec || !fs::is_directory(data)) {
    *error = data + ": cannot make the data folder: " + ec.message();
    return false;
  }
  ::chmod(data.c_str(), 0700);
  fs::remove_all(data + "/uploads", ec);
  for (const char* sub : {"/uploads", "/jobs", "/root"}) {
    fs::create_directories(data + sub, ec);
    if (ec) {
      *error = data + sub + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

std::string DefaultPageFolder() {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  // The tool is installed in PREFIX/libexec/vantrel (or PREFIX/bin), the page in PREFIX/share.
  for (fs::path prefix = exe.parent_path(); !ec && prefix.has_relative_path();
       prefix = prefix.parent_path()) {
    fs::path installed = prefix / "share/vantrel/www";
    if (fs::exists(installed / "index.html", ec)) return installed.string();
    if (prefix.filename() != "vantrel" && prefix.filename() != "libexec" &&
        prefix.filename() != "bin") {
      break;
    }
  }
  return VANTREL_SERVICE_SOURCE_PAGE;
}

int RunService(const ServiceOptions& o, const PackageBuilder& build) {
  std::string host, error;
  int port = 0;
  if (!SplitListen(o.listen, &host, &port)) {
    return StartError("--listen: expected HOST:PORT, e.g. 127.0.0.1:8040");
  }
  if (o.cert_file.empty() != o.key_file.empty()) {
    return StartError("--cert and --key go together");
  }
  std::error_code ec;
  std::string data = fs::absolute(o.data, ec).lexically_normal().string();
  if (!data.empty() && data.back() == '/') data.pop_back();
  if (!PrepareData(data, &error)) return StartError(error);
  // A job's files stay in the controller root, under the data folder unless one is set.
  setenv("VANTREL_CONTROLLER_ROOT", (data + "/root").c_str(), 0);

  AccessToken token;
  if (!token.Load(data, o.token_file, &error)) return StartError(error);
  std::map<std::string, std::string> page;
  if (!LoadPage(o.www.empty() ? DefaultPageFolder() : o.www, &page, &error)) {
    return StartError(error);
  }
  JobStore store;
  if (!store.Open(data + "/vantrel.db", &error)) return StartError(error);
  std::vector<int64_t> interrupted = store.InterruptUnfinished(NowMs());
  for (int64_t id : interrupted) {
    std::fprintf(stderr, "vantrel serve: job %lld was running when the service ended: "
                 "interrupted, not run again\n", (long long)id);
  }
  // The package builder resolves a bare font name relative to the current folder first: the
  // scratch folder holds nothing but the uploads' own folders.
  if (::chdir((data + "/uploads").c_str()) != 0) return StartError(data + "/uploads: cannot enter");

  EventHub events;
  std::unique_ptr<JobExecutor> executor = MakeRunnerExecutor();
  JobQueue queue(&store, &events, executor.get(), data + "/jobs", !o.release_queue);
  RequestMetrics metrics;
  ApiContext context{&store, &queue, &events, &token, &metrics, build, data + "/uploads", page};

  std::unique_ptr<httplib::Server> server;
  if (o.cert_file.empty()) {
    server = std::make_unique<httplib::Server>();
  } else {
    server = std::make_unique<httplib::SSLServer>(o.cert_file.c_str(), o.key_file.c_str());
  }
  if (!server->is_valid()) return StartError("cannot use the certificate and key given");
  int threads = o.threads;
  server->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
  server->set_payload_max_length(o.max_body);
  server->set_keep_alive_max_count(1000);
  std::shared_ptr<void> api = InstallApi(server.get(), &context);
  if (port == 0) {
    port = server->bind_to_any_port(host);
    if (port < 0) return StartError("cannot listen on " + o.listen);
  } else if (!server->bind_to_port(host, port)) {
    return StartError("cannot listen on " + o.listen + ": " + std::strerror(errno));
  }

  queue.Start();
  std::string scheme = o.cert_file.empty() ? "http" : "https";
  bool v6 = host.find(':') != std::string::npos;
  std::printf("vantrel serve: listening on %s://%s%s%s:%d (data %s, queue %s)\n", scheme.c_str(),
              v6 ? "[" : "", host.c_str(), v6 ? "]" : "", port, data.c_str(),
              o.release_queue ? "released" : "held");
  std::fflush(stdout);

  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::atomic<bool> signalled{false};
  std::thread watcher([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    signalled = true;
    events.Close();
    server->stop();
  });
  server->listen_after_bind();
  // When the server ends by itself, the watcher is woken the way a signal would.
  if (!signalled.load()) pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  queue.Shutdown();
  return 0;
}

}  // namespace vantrel::service
