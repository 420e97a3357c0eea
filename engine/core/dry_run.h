// Whether the running job is a trial (a dry run): the host sets VANTREL_DRY_RUN=1 for a job that
// is run to be looked at rather than to mark a part (`vantrel run --dry-run`, `vantrel verify`).
// A trial leaves the controller's lasting state alone: counters are read, never advanced.
#ifndef VANTREL_ENGINE_CORE_DRY_RUN_H_
#define VANTREL_ENGINE_CORE_DRY_RUN_H_

#include "platform/settings.h"

namespace vantrel {

inline bool IsDryRun() { return GetIntegerSetting("DRY_RUN", 0) != 0; }

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_DRY_RUN_H_
