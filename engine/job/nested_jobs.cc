#include "engine/job/nested_jobs.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/nested_job_stack.h"
#include "engine/job/job_fonts.h"
#include "engine/job/package_run.h"
#include "engine/job/script_state.h"
#include "engine/libraries/logging_socket.h"
#include "engine/stream/command_stream.h"
#include "formats/package_reader.h"
#include "lua.hpp"

namespace vantrel {
namespace {

void RecordError(const char* text, ScriptErrorRecord* error) {
  std::snprintf(error->Line, sizeof(error->Line), "0");
  size_t size = std::strlen(text) + 6;
  error->Message.reset(new char[size]);
  std::snprintf(error->Message.get(), size, "[1,0]%s", text);
  error->Present = true;
}

// Pushes the current run state.
void SaveRunState() {
  JobContext& context = GetJobContext();
  JobState& job = GetJobState();
  SavedRunState saved{job.Package, CurrentScriptState(), LoggingSocket(),
                      std::move(context.TransformStack)};
  context.TransformStack.clear();
  PushRunState(std::move(saved));
}

// Pops the newest entry and makes it current again: the package lookup, the transform stack and
// the logging socket come back, the saved script state becomes the current one (with the hook of
// a stop or pause requested since) and the job counts as running again.
void RestoreRunState() {
  SavedRunState saved = PopRunState();
  JobContext& context = GetJobContext();
  GetJobState().Package = saved.Package;
  context.TransformStack = std::move(saved.TransformStack);
  SetLoggingSocket(saved.LoggingSocket);
  // Between the pop and this call a stop finds the state neither current nor saved; the stop
  // flag is set before the stop request lets go of ScriptStateLock, so the hook is installed here.
  MakeScriptStateCurrent(saved.ScriptState);
  // The nested run cleared the flag at its end, but the outer job runs on.
  context.JobRunning.store(true, std::memory_order_release);
}

}  // namespace

bool RunNestedJob(const uint8_t* package, size_t length, ScriptErrorRecord* error) {
  SaveRunState();
  SaveFontState();
  lua_State* L = BuildScriptState();
  if (L == nullptr) {
    RecordError("Not enough memory for the script state", error);
  } else {
    RunJobPackage(package, length, L, error);
    lua_close(L);
  }
  if (!error->Present) {
    // Sent while the nested run state is current: the outer job's logging socket is not to
    // receive the nested job's tail. No script state is current, so the pause point raises
    // nothing here.
    GetCommandStream().Flush();
  }
  RestoreFontState();
  RestoreRunState();
  return !error->Present;
}

}  // namespace vantrel
