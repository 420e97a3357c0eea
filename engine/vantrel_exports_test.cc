// libvantrel.so as the host loads it: the nine exports and nothing else, and a job run through
// them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/machine_settings.h"
#include "formats/package_builder.h"

namespace vantrel {
namespace {

// Loads the library afresh for each test and reaches it only through handle_, as a host would that
// looks its functions up by name instead of linking against them.
class VantrelLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not some later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    handle_ = dlopen(VANTREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when the assertion in SetUp failed, and then the handle is
    // still null.
    if (handle_ != nullptr) dlclose(handle_);
  }

  template <typename F>
  F* Export(const char* name) {
    // F is a plain function type that must match the export's C signature, since nothing checks
    // the cast. An unknown name gives null, so callers assert before they call.
    return reinterpret_cast<F*>(dlsym(handle_, name));
  }

  void* handle_ = nullptr;
};

TEST_F(VantrelLibraryTest, ExportsTheHostInterfaceOnly) {
  for (const char* name : {"ExecuteScriptJob", "WaitForEndOfScriptJob", "StopScriptJob",
                           "PauseScriptJob", "ResumeScriptJob", "SetFpgaEvent", "OnFpgaException",
                           "DequeueMessage", "ClippedMoveCount", "GetScriptErrorDetail"}) {
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  }
  for (const char* name : {"lua_newstate", "luaL_checkboolean", "_ZN7vantrel13GetJobContextEv",
                           "_ZN7vantrel13RunJobPackageEPKhmP9lua_StatePNS_17ScriptErrorRecordE"}) {
    EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
  }
}

TEST_F(VantrelLibraryTest, RunsAJobAndHandsOverItsMessages) {
  auto* execute = Export<void(const void*, int32_t, const void*)>("ExecuteScriptJob");
  auto* dequeue = Export<int32_t(char*, int32_t)>("DequeueMessage");
  ASSERT_NE(execute, nullptr);
  ASSERT_NE(dequeue, nullptr);
  PackageBuilder builder;
  builder.AddPrologueScript("report('prologue')");
  builder.AddJobScript("report(units.MilliMeters)\nnothing()");
  Bytes package = builder.Finish();
  MachineSettings settings{500, 500, 500, 1, 1, 0, 0};
  execute(package.data(), static_cast<int32_t>(package.size()), &settings);
  std::vector<std::string> messages;
  char text[256];
  // Capacity 0 takes nothing and only tells whether a message waits. The result of the taking call
  // is ignored because it is already 0 for the last message, which must still be stored.
  while (dequeue(text, 0) != 0) {
    dequeue(text, sizeof text);
    messages.emplace_back(text);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "[2,-1]prologue", "[2,-1]2",
                          "[1,2] attempt to call global 'nothing' (a nil value)"}));
}

}  // namespace
}  // namespace vantrel
