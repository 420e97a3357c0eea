// Job scripts made by the script generator from the input, run through ExecuteScriptJob under a
// temporary controller root. Oracle (the sandbox's): the records that reached the device tile
// the stream, and no file appears outside the root, though the scripts hand every file, folder,
// preload and load function paths that climb out of it and host paths around it.
#include "fuzz/job_sandbox.h"
#include "fuzz/script_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  fuzz::JobSandbox& sandbox = fuzz::JobSandbox::Get();
  std::string script = fuzz::GenerateJobScript(data, size, sandbox.Folder());
  sandbox.Run(JobHarness::ScriptPackage("", script));
  return 0;
}
