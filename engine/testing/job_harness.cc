#include "engine/testing/job_harness.h"

#include "engine/vantrel.h"

namespace vantrel {
namespace {

constexpr int kMessageCapacity = 4096;

MachineSettings DefaultSettings() {
  MachineSettings settings{};
  settings.BitsPerMmX = 500.0f;
  settings.BitsPerMmY = 500.0f;
  settings.BitsPerMmZ = 500.0f;
  settings.MotfCalFactor = 1.0f;
  settings.LaserClock = 1;
  return settings;
}

}  // namespace

JobHarness::JobHarness() : settings_(DefaultSettings()) { TakeMessages(); }

Bytes JobHarness::ScriptPackage(std::string_view prologue, std::string_view job_script) {
  PackageBuilder builder;
  if (!prologue.empty()) builder.AddPrologueScript(prologue);
  builder.AddJobScript(job_script);
  return builder.Finish();
}

void JobHarness::Run(const Bytes& package) {
  ExecuteScriptJob(package.data(), static_cast<int32_t>(package.size()), &settings_);
}

std::vector<std::string> JobHarness::RunScripts(std::string_view prologue,
                                                std::string_view job_script) {
  Run(ScriptPackage(prologue, job_script));
  return TakeMessages();
}

std::vector<std::string> JobHarness::TakeMessages() {
  std::vector<std::string> messages;
  char buffer[kMessageCapacity];
  // With capacity 0 DequeueMessage only tells whether a message waits.
  while (DequeueMessage(buffer, 0) != 0) {
    DequeueMessage(buffer, kMessageCapacity);
    messages.emplace_back(buffer);
  }
  return messages;
}

}  // namespace vantrel
