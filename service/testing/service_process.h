// `vantrel serve` started as a process of its own for tests and benchmarks, on a free port of
// 127.0.0.1 with a data folder of the caller's, and an HTTP client that carries its token.
#ifndef VANTREL_SERVICE_TESTING_SERVICE_PROCESS_H_
#define VANTREL_SERVICE_TESTING_SERVICE_PROCESS_H_

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::service::testing {

using nlohmann::json;

class ServiceProcess {
 public:
  // Starts the service and waits until it listens; started() tells whether it did.
  ServiceProcess(const std::string& tool, const std::string& data,
                 const std::vector<std::string>& extra = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> args{tool, "serve", "--listen", "127.0.0.1:0", "--data", data};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::FILE* from = fdopen(out[0], "r");
    char line[512];
    if (from != nullptr && std::fgets(line, sizeof line, from) != nullptr) {
      banner_ = line;
      size_t colon = banner_.find(':', banner_.find("127.0.0.1"));
      if (colon != std::string::npos) port_ = std::atoi(banner_.c_str() + colon + 1);
    }
    if (from != nullptr) std::fclose(from);
    std::ifstream token_file(data + "/token");
    std::getline(token_file, token_);
  }
  ~ServiceProcess() { Terminate(); }

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& banner() const { return banner_; }

  // SIGKILL: the service gets no chance to write anything more.
  void Kill() { End(SIGKILL); }
  // SIGTERM, as systemd stops it; the exit status.
  int Terminate() { return End(SIGTERM); }

  // A client with the token (or with `token` when given).
  std::unique_ptr<httplib::Client> Client(std::optional<std::string> token = std::nullopt) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client->set_read_timeout(std::chrono::seconds(20));
    std::string t = token.value_or(token_);
    if (!t.empty()) client->set_bearer_token_auth(t.c_str());
    return client;
  }

 private:
  int End(int signal) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_, banner_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// GET path as JSON (null when the request failed or did not answer 200).
inline json GetJson(httplib::Client* client, const std::string& path) {
  httplib::Result r = client->Get(path.c_str());
  if (!r || r->status != 200) return nullptr;
  return json::parse(r->body, nullptr, false);
}

// Waits up to `seconds` for `done` to hold.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The state of job `id`, or "" when it cannot be read.
inline std::string JobState(httplib::Client* client, int64_t id) {
  json job = GetJson(client, "/api/jobs/" + std::to_string(id));
  return job.is_object() ? job["state"].get<std::string>() : "";
}

// Submits a job script; its id, or 0 when refused.
inline int64_t SubmitScript(httplib::Client* client, const std::string& script,
                            const std::string& name = "job.lua") {
  httplib::Result r = client->Post(("/api/jobs?name=" + name).c_str(), script,
                                   "application/octet-stream");
  if (!r || r->status != 201) return 0;
  return json::parse(r->body)["id"].get<int64_t>();
}

// A job that runs for about `seconds` seconds, marking as it goes, until it is stopped.
inline std::string LongJob(int seconds) {
  return "setunits(units.millimeters)\nreport(\"long job started\")\nfor i = 1, " + std::to_string(seconds * 20) +
         " do\n  image.line(-10, i % 20, 10, i % 20)\n  sleep(50)\nend\nreport(\"long job "
         "done\")\n";
}

}  // namespace vantrel::service::testing

#endif  // VANTREL_SERVICE_TESTING_SERVICE_PROCESS_H_
