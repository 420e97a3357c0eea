// Any bytes run as a job package through ExecuteScriptJob, as the host runs a package file.
// Oracle: a package the reader refuses runs nothing (no record reaches the device) and tells the
// host why; for every package the sandbox's oracles hold (the device's records tile the stream,
// no file appears outside the controller root).
#include <string>

#include "formats/package_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/job_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  Bytes package(data, data + size);
  PackageReader reader;
  std::string error;
  bool accepted = reader.Open(package.data(), package.size(), &error);
  fuzz::SandboxOutcome outcome = fuzz::JobSandbox::Get().Run(package);
  if (!accepted) {
    FUZZ_CHECK(outcome.records == 0, "a refused package sends nothing");
    FUZZ_CHECK(!outcome.messages.empty(), "a refused package tells the host why");
  }
  return 0;
}
