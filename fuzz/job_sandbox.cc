#include "fuzz/job_sandbox.h"

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/simulated_driver.h"
#include "engine/vantrel.h"
#include "formats/command_decoder.h"
#include "fuzz/fuzz_check.h"

namespace vantrel::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

// The deadline of the running job; none while no job runs. The watchdog stops a job only while
// holding the mutex, so a stop meant for one job never reaches the next.
std::mutex g_mutex;
std::optional<Clock::time_point> g_deadline;

void SetDeadline(std::optional<Clock::time_point> deadline) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_deadline = deadline;
}

// Plays the hardware's part the recorder does not: answers laser.waitforend (event 16) at once.
// Stops the running job at its deadline, and again every 100 ms while it has not ended.
void Watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_deadline) SetFpgaEvent(16);
    if (g_deadline && Clock::now() > *g_deadline) {
      StopScriptJob();
      g_deadline = Clock::now() + std::chrono::milliseconds(100);
    }
  }
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace

void EmptyFolder(const std::string& folder) {
  for (const std::string& name : Names(folder)) RemoveTree(folder + "/" + name);
}

JobSandbox& JobSandbox::Get() {
  // Lives as long as the process (the watchdog may still look at it while the process ends);
  // its folder goes when the process exits.
  static JobSandbox* sandbox = new JobSandbox;
  static const int removed_at_exit = std::atexit([] { RemoveTree(sandbox->Folder()); });
  (void)removed_at_exit;
  return *sandbox;
}

JobSandbox::JobSandbox() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vantrel-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "the sandbox folder can be made");
  folder_ = pattern;
  // The root lies three folders deep, so that paths climbing out of it land in the sandbox.
  std::string outer = folder_ + "/outer", inner = outer + "/inner";
  root_ = inner + "/root";
  work_ = folder_ + "/work";
  allowed_ = {folder_, outer, inner, work_};
  for (const std::string& made : {outer, inner, root_, work_}) {
    FUZZ_CHECK(mkdir(made.c_str(), 0777) == 0, "the sandbox folders can be made");
  }
  FUZZ_CHECK(chdir(work_.c_str()) == 0, "the working folder can be entered");
  setenv("VANTREL_CONTROLLER_ROOT", root_.c_str(), 1);
  setenv("VANTREL_INPUT_WAIT_TIMEOUT_MS", "5", 1);
  // Serial ports name devices that cannot exist, in a folder that does not.
  setenv("VANTREL_SERIAL_DEVICE_PATTERN", (folder_ + "/none/ttyS{index}").c_str(), 1);
  setenv("VANTREL_DEBUG_CONSOLE", "/dev/null", 1);
  harness_ = new JobHarness;
  std::thread(Watchdog).detach();
  std::fprintf(stderr, "job sandbox: %s\n", folder_.c_str());
}

SandboxOutcome JobSandbox::Run(const Bytes& package, uint32_t budget_ms) {
  krxsim::SimulatedDriver& driver = JobHarness::Driver();
  FUZZ_CHECK(driver.WaitUntilDrained(), "the driver passes on the segments of the last job");
  driver.Recorder()->Clear();
  SetDeadline(Clock::now() + std::chrono::milliseconds(budget_ms));
  harness_->Run(package);
  SetDeadline(std::nullopt);
  SandboxOutcome outcome;
  outcome.messages = JobHarness::TakeMessages();
  FUZZ_CHECK(driver.WaitUntilDrained(), "the driver passes on every segment of the job");

  // Decoded one record at a time and only counted: a second of marking is millions of them.
  std::vector<uint8_t> stream = driver.Recorder()->Bytes();
  CommandDecoder decoder(stream.data(), stream.size());
  CommandRecord record;
  DecodeStatus status;
  while ((status = decoder.Next(&record)) == DecodeStatus::kRecord) ++outcome.records;
  if (status != DecodeStatus::kEnd)
    std::fprintf(stderr, "device stream: %s\n", decoder.error().c_str());
  FUZZ_CHECK(status == DecodeStatus::kEnd, "the records that reached the device tile the stream");
  CheckNothingOutsideRoot();
  EmptyFolder(root_);
  return outcome;
}

void JobSandbox::CheckNothingOutsideRoot() const {
  std::vector<std::string> outside;
  struct stat info;
  if (lstat("/escape", &info) == 0) outside.push_back("/escape");
  std::vector<std::string> pending = {folder_};
  while (!pending.empty()) {
    std::string folder = pending.back();
    pending.pop_back();
    for (const std::string& name : Names(folder)) {
      std::string path = folder + "/" + name;
      if (path == root_) continue;
      if (std::find(allowed_.begin(), allowed_.end(), path) != allowed_.end()) {
        pending.push_back(path);
      } else {
        outside.push_back(path);
      }
    }
  }
  for (const std::string& path : outside) {
    std::fprintf(stderr, "outside the controller root: %s\n", path.c_str());
  }
  FUZZ_CHECK(outside.empty(), "no file appears outside the controller root");
}

}  // namespace vantrel::fuzz
