#include "engine/libraries/counter_library.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/core/dry_run.h"
#include "engine/core/script_conventions.h"
#include "engine/libraries/counter_store.h"
#include "engine/libraries/file_library.h"
#include "engine/libraries/formatted_error.h"
#include "lua.hpp"
#include "platform/files.h"

// The script side raises errors with longjmp: the file work runs in Resolve and TakeNumber, which
// keep their C++ objects to themselves and hand back only plain bytes.

namespace vantrel {
namespace {

// The last number of every counter that a dry run has counted on, by its normalised path in
// lower case; a table in the registry of the script state, so it ends with the job.
constexpr const char* kDryRunCounts = "_counterdryruncounts";

constexpr size_t kLongestPath = 1024;
constexpr size_t kLongestHostPath = 4096;

struct Request {
  const char* function;  // "Counter.Next", in the messages
  bool advance;
};

// The counter's file and what was found of it: plain bytes only.
struct Outcome {
  char key[kLongestPath + 1];       // the normalised controller path, lower case
  char host[kLongestHostPath + 1];  // where the file lies on the host
  int64_t number;
  char error[256];
};

// A whole number argument within the counters' range, or the default when none or nil.
int64_t WholeNumberArgument(lua_State* L, int index, int64_t fallback, const Request& request) {
  if (lua_isnoneornil(L, index)) return fallback;
  double value = lua_isnumber(L, index) ? lua_tonumber(L, index) : NAN;
  if (!(std::trunc(value) == value) || std::fabs(value) > double(kLargestCounterNumber)) {
    RaiseFormattedError(L, "Argument %d of '%s' is not a whole number", index, request.function);
  }
  return static_cast<int64_t>(value);
}

CounterRule RuleArguments(lua_State* L, const Request& request) {
  CounterRule rule;
  rule.start = WholeNumberArgument(L, 2, 1, request);
  rule.step = WholeNumberArgument(L, 3, 1, request);
  if (rule.step == 0) RaiseFormattedError(L, "The step of '%s' must not be 0", request.function);
  if (!lua_isnoneornil(L, 4)) {
    rule.wrap = WholeNumberArgument(L, 4, 0, request);
    if ((rule.step > 0 && *rule.wrap < rule.start) || (rule.step < 0 && *rule.wrap > rule.start)) {
      RaiseFormattedError(L, "The wrap of '%s' lies before its start", request.function);
    }
  }
  return rule;
}

bool Fail(Outcome* outcome, const char* text) {
  std::snprintf(outcome->error, sizeof outcome->error, "%s", text);
  return false;
}

// Fills in the counter's key and host path.
bool Resolve(std::string_view path, Outcome* outcome) {
  std::optional<ControllerPath> resolved = ResolveControllerPath(path);
  if (!resolved || resolved->normalised == "\\") return Fail(outcome, "it is not a file");
  if (resolved->normalised.size() > kLongestPath || resolved->host.size() > kLongestHostPath) {
    return Fail(outcome, "its path is too long");
  }
  size_t n = resolved->normalised.size();
  for (size_t i = 0; i < n; ++i) {
    char c = resolved->normalised[i];
    outcome->key[i] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  }
  outcome->key[n] = '\0';
  std::memcpy(outcome->host, resolved->host.c_str(), resolved->host.size() + 1);
  return true;
}

// Takes (or reads) the next number of the resolved counter.
bool TakeNumber(const CounterRule& rule, bool advance, std::optional<int64_t> last,
                Outcome* outcome) {
  CounterTake take = TakeCounterNumber(outcome->host, rule, advance, last);
  if (!take.ok) return Fail(outcome, take.error.c_str());
  outcome->number = take.number;
  return true;
}

// The dry run's own last number of the counter `key`; nullopt when it has counted none.
std::optional<int64_t> DryRunLast(lua_State* L, const char* key) {
  lua_getfield(L, LUA_REGISTRYINDEX, kDryRunCounts);
  std::optional<int64_t> last;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, key);
    if (lua_isnumber(L, -1)) last = static_cast<int64_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return last;
}

void SetDryRunLast(lua_State* L, const char* key, int64_t number) {
  lua_getfield(L, LUA_REGISTRYINDEX, kDryRunCounts);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kDryRunCounts);
  }
  lua_pushnumber(L, static_cast<lua_Number>(number));
  lua_setfield(L, -2, key);
  lua_pop(L, 1);
}

int Take(lua_State* L, const Request& request) {
  int count = lua_gettop(L);
  if (count < 1 || count > 4) {
    return RaiseFormattedError(L, "Invalid number of arguments for the function '%s'.",
                               request.function);
  }
  if (lua_type(L, 1) != LUA_TSTRING) {
    return RaiseFormattedError(L, "Argument 1 of '%s' is not a counter path", request.function);
  }
  size_t length;
  const char* path = lua_tolstring(L, 1, &length);
  if (IsInProtectedFolder(std::string_view(path, length))) {
    return RaiseScriptError(L, kProtectedFolderRefusal);
  }
  const CounterRule rule = RuleArguments(L, request);
  const bool dry_run = IsDryRun();
  // A userdata rather than a local: its buffers are large, and the state owns it.
  auto* outcome = static_cast<Outcome*>(lua_newuserdata(L, sizeof(Outcome)));
  bool ok = Resolve(std::string_view(path, length), outcome);
  if (ok) {
    std::optional<int64_t> last = dry_run ? DryRunLast(L, outcome->key) : std::nullopt;
    ok = TakeNumber(rule, request.advance && !dry_run, last, outcome);
  }
  if (!ok) {
    return RaiseFormattedError(L, "Counter '%s' cannot be used: %s", path, outcome->error);
  }
  if (dry_run && request.advance) SetDryRunLast(L, outcome->key, outcome->number);
  lua_pushnumber(L, static_cast<lua_Number>(outcome->number));
  return 1;
}

int NextFunction(lua_State* L) { return Take(L, Request{"Counter.Next", true}); }
int PeekFunction(lua_State* L) { return Take(L, Request{"Counter.Peek", false}); }

const luaL_Reg kCounterFunctions[] = {
    {"next", NextFunction},
    {"peek", PeekFunction},
    {nullptr, nullptr},
};

}  // namespace

void RegisterCounterLibrary(lua_State* L) {
  luaL_register(L, "counter", kCounterFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
