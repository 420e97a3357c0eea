// The executor of the service's queue on the job runner: the simulated driver with its virtual
// scan head (or the device VANTREL_KRX1_DEVICE names), default machine settings.
#ifndef VANTREL_SERVICE_RUNNER_EXECUTOR_H_
#define VANTREL_SERVICE_RUNNER_EXECUTOR_H_

#include <memory>

#include "service/job_executor.h"

namespace vantrel::service {

std::unique_ptr<JobExecutor> MakeRunnerExecutor();

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_RUNNER_EXECUTOR_H_
