// How long the tool takes to run an empty job, beside the start of the stock Lua interpreter
// (`lua5.1 -e ''`) and of /bin/true, alternating in the same run: the tool should start like
// an interpreter, whatever libraries previews and verify need. Prints the medians and the ratio
// to Lua's start as a goal line that scripts/bench.sh gathers.
//   startup_bench [TOOL]    TOOL: the vantrel to time (default: this build's)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 200;

// The wall time of one run of argv with its output thrown away; negative when it fails.
double Seconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  int status = 0;
  if (failed == 0) waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string tool = argc > 1 ? argv[1] : VANTREL_TOOL;
  fs::path job =
      fs::temp_directory_path() / ("vantrel_startup_bench." + std::to_string(getpid()) + ".lua");
  std::ofstream(job) << "";
  const std::vector<std::vector<std::string>> commands = {
      {"lua5.1", "-e", ""},
      {tool, "run", job.string(), "--no-progress"},
      {"/bin/true"},
  };
  std::vector<std::vector<double>> times(commands.size());
  for (int round = 0; round < kRounds; ++round) {
    for (size_t c = 0; c < commands.size(); ++c) {
      double seconds = Seconds(commands[c]);
      if (seconds < 0) {
        std::fprintf(stderr, "startup_bench: %s failed\n", commands[c][0].c_str());
        fs::remove(job);
        return 1;
      }
      times[c].push_back(seconds);
    }
  }
  fs::remove(job);
  const double lua = Median(times[0]), run = Median(times[1]), truth = Median(times[2]);
  std::printf("medians of %d rounds: lua5.1 -e '' %.3f ms, vantrel run (empty job) %.3f ms, "
              "/bin/true %.3f ms\n", kRounds, lua * 1e3, run * 1e3, truth * 1e3);
  std::printf("goal: empty vantrel run / lua5.1 -e '' %.3f 2.50\n", run / lua);
  return 0;
}
