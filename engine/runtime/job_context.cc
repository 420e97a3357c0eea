#include "engine/runtime/job_context.h"

namespace vantrel {

JobContext::JobContext() = default;
JobContext::~JobContext() = default;

JobContext& GetJobContext() {
  // Never destroyed: host threads may still poll it while the library unloads.
  static JobContext* context = new JobContext();
  return *context;
}

}  // namespace vantrel
