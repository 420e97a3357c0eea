// Cost of image.line against the cheapest native call a script can make: the same loop calling
// an empty native function with four arguments, in the same script state. Prints the median
// time ratio over several alternating rounds, for each policy of the yield point that every
// append passes: the default (a yield once per millisecond tick), a system call on every pass
// (the controller's Sleep(0) taken literally) and none (the engine's own work alone). The
// default's ratio is also printed as a goal line for scripts/bench.sh. Blocks go to a device
// sink that drops them: the device link has a benchmark of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/job/script_state.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "lua.hpp"

namespace {

constexpr int kLines = 200000;
constexpr int kRounds = 7;

int EmptyFunction(lua_State*) { return 0; }

void DropBlock(const uint8_t*, int32_t) {}

double RunLoop(lua_State* L, const char* function) {
  std::string script = "local f = " + std::string(function) + "\nfor i = 1, " +
                       std::to_string(kLines) + " do f(0, 0, 100, i % 1000) end";
  if (luaL_loadstring(L, script.c_str()) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  if (lua_pcall(L, 0, 0, 0) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 0;
  }
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

using Policy = vantrel::CommandStream::YieldPolicy;

// The median ratio of the rounds.
double Compare(lua_State* L, Policy policy, const char* name) {
  vantrel::GetCommandStream().SetYieldPolicy(policy);
  std::vector<double> lines, empties, ratios;
  for (int round = 0; round < kRounds; ++round) {
    double line = RunLoop(L, "image.line");
    double empty = RunLoop(L, "emptyfunction");
    lines.push_back(line);
    empties.push_back(empty);
    ratios.push_back(line / empty);
  }
  std::printf("%-26s %10.1f %10.1f %8.3f\n", name,
              Median(lines) / kLines * 1e9, Median(empties) / kLines * 1e9, Median(ratios));
  return Median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  bool only_without_yield = argc > 1 && std::string(argv[1]) == "noyield";
  vantrel::GetCommandStream().SetDeviceSink(&DropBlock);
  vantrel::SetUnits(vantrel::kUnitsBits);
  lua_State* L = vantrel::BuildScriptState();
  lua_pushcfunction(L, EmptyFunction);
  lua_setglobal(L, "emptyfunction");
  std::printf("%d calls per loop, median of %d rounds\n", kLines, kRounds);
  std::printf("%-26s %10s %10s %8s\n", "yield", "line ns", "empty ns", "ratio");
  if (!only_without_yield) {
    double ratio = Compare(L, Policy::kOncePerTick, "once per tick (default)");
    Compare(L, Policy::kEveryPass, "system call on every pass");
    // What a script pays, with the yield policy it runs under.
    std::printf("goal: image.line / empty native call %.3f 2.00\n", ratio);
  }
  Compare(L, Policy::kNever, "none");
  lua_close(L);
  vantrel::GetCommandStream().SetDeviceSink(nullptr);
  return 0;
}
