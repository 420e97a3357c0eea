// Job scripts made by the script generator from the input, run through ExecuteScriptJob under a
// temporary controller root. Oracle (the sandbox's): the records that reached the device tile
// the stream, and no file appears outside the root, though the scripts hand every file, folder,
// preload and load function paths that climb out of it and host paths around it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/job_sandbox.h"
#include "fuzz/script_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  fuzz::JobSandbox& sandbox = fuzz::JobSandbox::Get();
  std::string script = fuzz::GenerateJobScript(data, size, sandbox.Folder());
  // To turn a finding into a test: VANTREL_FUZZ_SHOW_SCRIPT=1 prints the script it runs.
  static const bool show = std::getenv("VANTREL_FUZZ_SHOW_SCRIPT") != nullptr;
  if (show) std::fprintf(stderr, "%s\n", script.c_str());
  sandbox.Run(JobHarness::ScriptPackage("", script));
  return 0;
}
