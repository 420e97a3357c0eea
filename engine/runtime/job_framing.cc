// Placeholder bodies so that the package run links before the framing is written: the command
// stream owner replaces this file with the framing itself. Until then a job runs its scripts
// without framing.
#include "engine/runtime/job_framing.h"

namespace vantrel {

void FrameJobStart(const MachineSettings&) {}
void FrameJobSettings(RunFramingState*, const JobSettings&) {}
void FrameScriptsStart(const RunFramingState&) {}
void FrameScriptsEnd(const RunFramingState&) {}
void FrameJobEnd() {}
void AppendLaserSignal(bool) {}

}  // namespace vantrel
