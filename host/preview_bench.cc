// Previews of big jobs through the real tool: the wall time and the peak memory of
// `vantrel run JOB --preview FILE` (and of `vantrel preview` of a stream file) against the same
// job run without a preview, in the same run. The drawing should cost memory bounded by the
// picture, not by the job, and time roughly linear in the moves. For 3 million distinct lines
// the runs alternate five times and the medians give the ratios of the goal lines, which
// scripts/bench.sh gathers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Cost {
  double seconds = 0;
  double peak_mb = 0;
  int status = -1;
};

// Runs the tool with args, its output thrown away.
Cost Measure(const std::vector<std::string>& args) {
  std::vector<std::string> full = {VANTREL_TOOL};
  full.insert(full.end(), args.begin(), args.end());
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  wait4(pid, &raw, 0, &usage);
  Cost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.peak_mb = double(usage.ru_maxrss) / 1024;
  cost.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return cost;
}

void Print(const char* what, const Cost& cost, const Cost& baseline) {
  std::printf("  %-28s %7.2f s %7.1f MB   time x%.2f, memory x%.2f of the plain run%s\n", what,
              cost.seconds, cost.peak_mb, cost.seconds / baseline.seconds,
              cost.peak_mb / baseline.peak_mb, cost.status == 0 ? "" : "  (FAILED)");
}

struct Job {
  const char* name;
  const char* script;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The run with each kind of preview beside the plain run, alternating, rounds times over.
void MedianRatios(const Job& job, const fs::path& dir, int rounds) {
  fs::path script = dir / "median.lua";
  std::ofstream(script) << job.script;
  const std::string s = script.string();
  std::vector<double> plain, png, svg;
  for (int i = 0; i < rounds; ++i) {
    plain.push_back(Measure({"run", s, "--no-progress"}).seconds);
    png.push_back(Measure({"run", s, "--no-progress", "--preview", (dir / "m.png").string()})
                      .seconds);
    svg.push_back(Measure({"run", s, "--no-progress", "--preview", (dir / "m.svg").string()})
                      .seconds);
  }
  std::printf("%s, medians of %d runs: run %.3f s, PNG %.3f s, SVG %.3f s\n", job.name, rounds,
              Median(plain), Median(png), Median(svg));
  std::printf("goal: preview PNG of 3 million lines / run %.3f 1.50\n", Median(png) / Median(plain));
  std::printf("goal: preview SVG of 3 million lines / run %.3f 1.50\n", Median(svg) / Median(plain));
}

}  // namespace

int main() {
  const Job jobs[] = {
      {"3 million identical lines",
       "setunits(units.millimeters)\nfor i = 1, 3000000 do image.line(0, 0, 20, 10) end\n"},
      {"20,000 passes of a 10 mm circle",
       "setunits(units.millimeters)\nfor i = 1, 20000 do image.circle(0, 0, 5) end\n"},
      {"1 million hatch lines",
       "setunits(units.millimeters)\nfor i = 0, 999999 do\n"
       "  local y = (i % 20000) * 0.005 - 50\n  image.line(-50, y, 50, y)\nend\n"},
      // Dots and marks of other widths taking turns, as dotted patterns with strokes make them.
      {"100,000 dots, each beside a line",
       "setunits(units.millimeters)\nfor i = 0, 99999 do\n  local x = (i % 300) * 0.3 - 45\n"
       "  local y = math.floor(i / 300) * 0.3 - 50\n  image.dot(x, y, 10)\n"
       "  image.line(x, y, x + 0.2, y)\nend\n"},
      {"100,000 distinct long lines",
       "setunits(units.bits)\nfor i = 0, 99999 do\n  local a = (i * 7919) % 60000 - 30000\n"
       "  local b = (i * 104729) % 60000 - 30000\n  image.line(a, b, b, a)\nend\n"},
  };
  fs::path dir = fs::temp_directory_path() / ("vantrel_preview_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  // Distinct short hatch lines, 2000 to a row: nothing repeats, so all of them are drawn.
  const Job distinct = {
      "3 million distinct lines",
      "setunits(units.millimeters)\nfor i = 0, 2999999 do\n  local x = (i % 2000) * 0.05 - 50\n"
      "  local y = math.floor(i / 2000) * 0.05 - 37.5\n  image.line(x, y, x + 0.04, y)\nend\n"};
  for (const Job& job : jobs) {
    fs::path script = dir / "job.lua";
    std::ofstream(script) << job.script;
    std::string s = script.string();
    std::printf("%s\n", job.name);
    Cost plain = Measure({"run", s, "--no-progress"});
    Print("run", plain, plain);
    Print("run --preview PNG", Measure({"run", s, "--no-progress", "--preview",
                                        (dir / "p.png").string()}), plain);
    Print("run --preview SVG", Measure({"run", s, "--no-progress", "--preview",
                                        (dir / "p.svg").string()}), plain);
    Measure({"run", s, "--no-progress", "--stream", (dir / "s.bin").string()});
    Print("preview STREAM -o PNG", Measure({"preview", (dir / "s.bin").string(), "-o",
                                            (dir / "q.png").string()}), plain);
    Print("verify", Measure({"verify", s}), plain);
  }
  MedianRatios(distinct, dir, 5);
  fs::remove_all(dir);
  return 0;
}
