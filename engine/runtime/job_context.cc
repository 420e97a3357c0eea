#include "engine/runtime/job_context.h"

#include "engine/stream/coordinates.h"

namespace vantrel {

// The transform, the sine table and the speed table follow from the defaults above.
JobContext::JobContext() { InitializeMotionState(*this); }
JobContext::~JobContext() = default;

JobContext& GetJobContext() {
  // Never destroyed: host threads may still poll it while the library unloads.
  static JobContext* context = new JobContext();
  return *context;
}

}  // namespace vantrel
