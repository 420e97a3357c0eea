// The exports of the engine library.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/error_detail.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "formats/machine_settings.h"
#include "engine/core/nested_job_stack.h"
#include "engine/core/report_queue.h"
#include "engine/core/script_memory.h"
#include "engine/core/wakeup.h"
#include "engine/job/job_fonts.h"
#include "engine/job/job_framing.h"
#include "engine/job/package_run.h"
#include "engine/job/script_state.h"
#include "engine/stream/coordinates.h"
#include "engine/vantrel.h"
#include "lua.hpp"
#include "platform/ticks.h"

namespace vantrel {
namespace {

// Runs one job on the calling thread while other calls stop, pause, resume or wait for it through
// shared job state. ExecuteScriptJob returns nothing: a failure reaches the host as a posted
// message, and GetScriptErrorDetail gives the longer text.
constexpr uint32_t kEndOfJobEvent = 16;
constexpr uint32_t kLongestEndWaitMs = 2000;

// An error of the job itself, in the format of a script error without a line.
void PostError(const char* text) {
  // Six extra bytes: five for "[1,0]" and one for the NUL, so the 14 characters of "No job
  // package" take 20.
  size_t size = std::strlen(text) + 6;
  MessageText message(new char[size]);
  std::snprintf(message.get(), size, "[1,0]%s", text);
  PostMessage(std::move(message));
}

}  // namespace
}  // namespace vantrel

using namespace vantrel;

VANTREL_API void ExecuteScriptJob(const void* package, int32_t length, const void* settings) {
  if (package == nullptr || length <= 0 || settings == nullptr) {
    PostError(package == nullptr || length <= 0 ? "No job package" : "No machine settings");
    return;
  }
  const auto* machine = static_cast<const MachineSettings*>(settings);
  JobContext& context = GetJobContext();
  ClearNestedJobs();
  ResetFontState();
  ScriptErrorRecord error;
  ClearErrorDetail();
  BeginJob();
  BeginScriptMemory();
  context.FirstMove = true;
  ResetClippedTargets();
  // Only the pointer is kept, so the host's record has to outlive the run.
  GetJobState().Settings.store(machine, std::memory_order_release);

  FrameJobStart(*machine);
  lua_State* L = BuildScriptState();
  if (L == nullptr) {
    EndJob();
    PostError("Not enough memory for the script state");
    return;
  }
  bool completed = RunJobPackage(static_cast<const uint8_t*>(package),
                                 static_cast<size_t>(length), L, &error);
  // A script error in the job script still leaves `completed` true, so the job end is framed then;
  // an error in the prologue leaves it false. The stop flag needs its own test for a stop that
  // arrives late.
  if (completed && !context.StopRequested.load(std::memory_order_acquire)) FrameJobEnd();
  lua_close(L);
  // The host may release its record once the job is over.
  GetJobState().Settings.store(nullptr, std::memory_order_release);
  EndJob();
  if (error.Present) PostMessage(std::move(error.Message));
}

VANTREL_API void WaitForEndOfScriptJob(void) {
  const JobContext& context = GetJobContext();
  const uint32_t start = GetTickCount();
  for (;;) {
    // Read before the flag: if the job ends between the two reads, the count has already moved
    // past `seen` and the wait does not sleep through it.
    uint64_t seen = WakeupCount();
    if (!context.JobRunning.load(std::memory_order_acquire)) return;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
    uint32_t waited = GetTickCount() - start;
    if (waited >= kLongestEndWaitMs) return;
    // The end of every package run wakes this.
    WaitForWakeup(seen, kLongestEndWaitMs - waited);
  }
}

VANTREL_API void StopScriptJob(void) { RequestStop(); }

VANTREL_API void PauseScriptJob(void) { RequestPause(); }

VANTREL_API void ResumeScriptJob(void) { RequestResume(); }

VANTREL_API void SetFpgaEvent(uint32_t event) {
  if (event != kEndOfJobEvent) return;
  // Stored before the wake, so a woken waiter finds the flag set.
  GetJobState().HardwareEvent.store(true, std::memory_order_release);
  Wake();
}

VANTREL_API void OnFpgaException(uint32_t mask) { SignalInterlock(mask); }

VANTREL_API int32_t DequeueMessage(char* text, int32_t capacity) {
  if (text == nullptr) capacity = 0;
  return GetReportQueue().Pop(text, capacity) ? 1 : 0;
}

VANTREL_API uint64_t ClippedMoveCount(void) { return ClippedTargets(); }

VANTREL_API int32_t GetScriptErrorDetail(char* text, int32_t capacity) {
  std::string detail = ErrorDetail();
  if (text != nullptr && capacity > 0) {
    size_t length = std::min(detail.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(text, detail.data(), length);
    text[length] = '\0';
  }
  // The full length without the NUL, even when the copy was cut: 20 characters into a capacity of
  // 8 copy 7 and return 20.
  return static_cast<int32_t>(std::min<size_t>(detail.size(), INT32_MAX));
}
