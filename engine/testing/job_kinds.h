// The kinds of place a job's script can be in when the host stops, pauses or resumes it: the
// rows of the control tests and of the stop-latency benchmark. Each script (run after kPrelude)
// reports "ready" once it is where its row is about and "end" when it ends, and goes on only when
// the host lets it (its Release).
#ifndef VANTREL_ENGINE_TESTING_JOB_KINDS_H_
#define VANTREL_ENGINE_TESTING_JOB_KINDS_H_

#include <cstdint>
#include <string>

#include "engine/testing/job_harness.h"
#include "engine/testing/running_job.h"
#include "engine/vantrel.h"
#include "platform/testing/controller_root.h"

namespace vantrel {

// The register the jobs read to learn that they may end.
inline constexpr uint32_t kReleaseRegister = 7;

// Every script has free(), true once the host lets it end.
inline constexpr char kPrelude[] = "function free() return io.readregister(7) ~= 0 end\n";

enum class Release {
  kRegister,              // free() becomes true
  kInterlock,             // an interlock
  kHardwareEvent,         // SetFpgaEvent(16) ends laser.waitforend
};

struct JobKind {
  const char* name;
  const char* script;  // reports "ready" once it is where the row is about, "end" at its end
  Release release = Release::kRegister;
  // The host trips an interlock after "ready" and waits for "handler" before it acts.
  bool enters_by_interlock = false;
};

inline const JobKind kJobKinds[] = {
    {"main chunk", "report('ready') while not free() do end report('end')"},
    {"coroutine made before the request",
     "local co = coroutine.create(function() while not free() do end end)\n"
     "report('ready') coroutine.resume(co) report('end')"},
    {"coroutines made all the time",
     "report('ready')\n"
     "while not free() do coroutine.wrap(function() for i = 1, 10 do end end)() end\n"
     "report('end')"},
    {"coroutine in a coroutine",
     "report('ready')\n"
     "coroutine.wrap(function() coroutine.wrap(function() while not free() do end end)() end)()\n"
     "report('end')"},
    {"pcall in a loop",
     "report('ready')\n"
     "while not free() do pcall(function() while not free() do end end) end\n"
     "report('end')"},
    // The interlock ends the sleep by raising inside it, or keeps it from starting.
    {"pcall of a long sleep",
     "system.setinterlockhandler(function()\n"
     "  go = true if asleep then asleep = false error('wake', 0) end end)\n"
     "report('ready')\n"
     "while not go do pcall(function() asleep = true if not go then sleep(100000) end end) end\n"
     "report('end')",
     Release::kInterlock},
    {"message handler",
     "report('ready')\n"
     "xpcall(function() error('x') end, function(m) while not free() do end return m end)\n"
     "report('end')"},
    {"message handler of an error in a coroutine",
     "report('ready')\n"
     "xpcall(coroutine.wrap(function() error('x') end), function(m)\n"
     "  while not free() do end return m end)\n"
     "report('end')"},
    {"interlock handler",
     "system.setinterlockhandler(function()\n"
     "  report('handler') while not free() do end done = true end)\n"
     "report('ready') while not done do end report('end')",
     Release::kRegister, true},
    {"metamethod",
     "local t = setmetatable({}, {__index = function() while not free() do end return 1 end})\n"
     "report('ready') local x = t.anything report('end')"},
    {"nested job", "io.preloadjob('/inner.job').execute() report('end')"},
    {"laser.waitforend", "report('ready') laser.waitforend() report('end')",
     Release::kHardwareEvent},
    {"laser.waitforend in a coroutine",
     "report('ready') coroutine.wrap(function() laser.waitforend() end)() report('end')",
     Release::kHardwareEvent},
    {"sleep in a coroutine",
     "report('ready')\n"
     "coroutine.wrap(function() while not free() do sleep(5) end end)()\n"
     "report('end')"},
};

// Writes the job that the "nested job" row executes, under the controller root.
inline void WriteJobKindFiles(const vantrel::testing::ControllerRoot& root) {
  Bytes inner = JobHarness::ScriptPackage(
      "", std::string(kPrelude) + "report('ready') while not free() do end");
  root.WriteFile("inner.job", std::string(inner.begin(), inner.end()));
}

// Starts kind on its own thread and waits until it is where its row is about; false after the
// safety limit.
inline bool EnterJobKind(const JobKind& kind, RunningJob* job) {
  if (!job->WaitForMessage("[2,-1]ready")) return false;
  if (!kind.enters_by_interlock) return true;
  OnFpgaException(0x1);
  return job->WaitForMessage("[2,-1]handler");
}

}  // namespace vantrel

#endif  // VANTREL_ENGINE_TESTING_JOB_KINDS_H_
