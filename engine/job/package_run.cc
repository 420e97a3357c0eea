#include "engine/job/package_run.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/error_detail.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/wakeup.h"
#include "engine/job/job_fonts.h"
#include "engine/job/job_framing.h"
#include "engine/libraries/chunk_loading.h"
#include "engine/libraries/logging_socket.h"
#include "formats/package_reader.h"
#include "lua.hpp"
#include "platform/ticks.h"

namespace vantrel {
namespace {

// Stands in for a script that the package lacks.
constexpr std::string_view kEmptyScript = "";

void RecordPackageError(const std::string& what, ScriptErrorRecord* error) {
  SettleErrorDetail(what.c_str());
  std::snprintf(error->Line, sizeof(error->Line), "0");
  size_t size = what.size() + 6;
  error->Message.reset(new char[size]);
  std::snprintf(error->Message.get(), size, "[1,0]%s", what.c_str());
  error->Present = true;
}

struct FramingCall {
  void (*point)(const RunFramingState&);
  const RunFramingState* state;
};

int CallFramingPoint(lua_State* L) {
  const auto* call = static_cast<const FramingCall*>(lua_touserdata(L, 1));
  call->point(*call->state);
  return 0;
}

// Runs a framing point inside a protected call: its sends may reach the pause and stop hooks,
// and an "Interrupted!" raised there must not escape. Returns whether it ran to its end.
bool RunFramingPoint(lua_State* L, void (*point)(const RunFramingState&),
                     const RunFramingState& state) {
  FramingCall call{point, &state};
  if (lua_cpcall(L, CallFramingPoint, &call) == 0) return true;
  lua_pop(L, 1);
  return false;
}

// Loads text as an unnamed text chunk (positions are the line alone) and calls it. On failure the
// error is recorded and false returned.
bool RunScript(lua_State* L, std::string_view text, int results, ScriptErrorRecord* error) {
  int status = LoadTextChunk(L, text.data(), text.size(), "");
  if (status == 0) status = lua_pcall(L, 0, results, 0);
  if (status != 0) {
    // A stop ends the script with its own text, however the error travelled to here (a
    // coroutine's wrap puts a position in front of it).
    if (StopIsRequested()) {
      RecordPackageError("Interrupted!", error);
    } else {
      FormatScriptError(L, error);
    }
    lua_pop(L, 1);
    return false;
  }
  return true;
}

}  // namespace

bool RunJobPackage(const uint8_t* package, size_t length, lua_State* L, ScriptErrorRecord* error) {
  JobContext& context = GetJobContext();
  JobState& job = GetJobState();
  SwitchLoggingOff();
  context.TransformStack.clear();
  context.JobRunning.store(true, std::memory_order_release);

  PackageReader reader;
  std::string check_error;
  bool completed = false;
  if (!reader.Open(package, length, &check_error)) {
    RecordPackageError(check_error, error);
  } else {
    job.Package = reader;
    RunFramingState framing;
    JobFontTables fonts;
    std::string prologue(kEmptyScript);
    std::string job_script(kEmptyScript);
    for (size_t i = 0; i < reader.EntryCount(); ++i) {
      PackageEntry entry = reader.Entry(i);
      switch (entry.Type) {
        case kSectionJobSettings:
          FrameJobSettings(&framing, reader.ReadJobSettings(entry));
          break;
        case kSectionFontTable:
          fonts.Add(reader.FontBlocks(entry));
          break;
        case kSectionPrologueScript:
          prologue.assign(reader.ScriptText(entry));
          break;
        case kSectionJobScript:
          job_script.assign(reader.ScriptText(entry));
          break;
        default:
          break;
      }
    }

    MakeScriptStateCurrent(L);
    if (!RunFramingPoint(L, FrameScriptsStart, framing)) {
      RecordPackageError("Interrupted!", error);
    } else if (RunScript(L, prologue, LUA_MULTRET, error)) {
      lua_settop(L, 0);
      RunScript(L, job_script, 1, error);
      lua_settop(L, 0);
      completed = true;
    }
    // A stop that came after the script's last step still keeps the job from ending on the
    // hardware; the host hears of it as of any other stop.
    if (!error->Present && StopIsRequested()) RecordPackageError("Interrupted!", error);
    fonts.Clear();
    if (completed && !context.StopRequested.load(std::memory_order_acquire)) {
      RunFramingPoint(L, FrameScriptsEnd, framing);
    }
  }

  ReleaseScriptState();
  // The package may be released once the run returns; nothing may reach it through here.
  job.Package = PackageReader();
  for (int i = 0; i < 3; ++i) YieldProcessor();
  context.JobRunning.store(false, std::memory_order_release);
  Wake();
  return completed;
}

}  // namespace vantrel
