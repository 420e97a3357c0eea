#include "engine/testing/job_harness.h"

#include "driver/simulated_driver.h"
#include "engine/vantrel.h"
#include "link/kestrum.h"

namespace vantrel {
namespace {

constexpr int kMessageCapacity = 4096;

MachineSettings DefaultSettings() {
  // Fields not set below start at zero.
  MachineSettings settings{};
  settings.BitsPerMmX = 500.0f;
  settings.BitsPerMmY = 500.0f;
  settings.BitsPerMmZ = 500.0f;
  settings.MotfCalFactor = 1.0f;
  settings.LaserClock = 1;
  return settings;
}

}  // namespace

JobHarness::JobHarness() : settings_(DefaultSettings()) {
  // Drops messages that an earlier harness left in the queue, so they are not taken for this
  // one's.
  TakeMessages();
  Driver().Reset();
  Connect();
  EnableMsgQueue(1);
}

krxsim::SimulatedDriver& JobHarness::Driver() { return krxsim::SimulatedDriver::Instance(); }

std::string JobHarness::CalledFromScanAll(std::string_view call) {
  // The call is pasted in unchanged on lines of its own, so it may hold several statements.
  return "function ScanImage()\n" + std::string(call) +
         "\nend\nfunction ScanAll()\nScanImage()\nend\n\nscanAll()\n";
}

Bytes JobHarness::ScriptPackage(std::string_view prologue, std::string_view job_script) {
  return vantrel::ScriptPackage(prologue, job_script);
}

void JobHarness::Run(const Bytes& package) {
  ExecuteScriptJob(package.data(), static_cast<int32_t>(package.size()), &settings_);
}

std::vector<std::string> JobHarness::RunScripts(std::string_view prologue,
                                                std::string_view job_script) {
  Run(ScriptPackage(prologue, job_script));
  return TakeMessages();
}

JobOutcome JobHarness::RunJob(const Bytes& package) {
  // Segments of an earlier job may still be on their way to the recorder; they must land before
  // the clear, or they would be counted as this job's.
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  driver.WaitUntilDrained();
  driver.Recorder()->Clear();
  Run(package);
  JobOutcome outcome;
  outcome.messages = TakeMessages();
  DecodedCommands decoded = ReceivedRecords();
  // Records are kept even when decoding reports an error, so a test should look at decode_error
  // too.
  outcome.records = std::move(decoded.records);
  outcome.decode_error = std::move(decoded.error);
  return outcome;
}

JobOutcome JobHarness::RunJob(std::string_view prologue, std::string_view job_script) {
  return RunJob(ScriptPackage(prologue, job_script));
}

DecodedCommands JobHarness::ReceivedRecords() {
  krxsim::SimulatedDriver& driver = krxsim::SimulatedDriver::Instance();
  if (!driver.WaitUntilDrained()) {
    DecodedCommands timed_out;
    // Bytes that are still arriving would decode as a cut-off stream, so a timeout is reported as
    // truncated, with its own text and no records.
    timed_out.status = DecodeStatus::kTruncated;
    timed_out.error = "the simulated driver did not drain its segment queue";
    return timed_out;
  }
  std::vector<uint8_t> bytes = driver.Recorder()->Bytes();
  return DecodeCommands(bytes.data(), bytes.size());
}

std::vector<std::string> JobHarness::TakeMessages() {
  std::vector<std::string> messages;
  char buffer[kMessageCapacity];
  // With capacity 0 DequeueMessage only tells whether a message waits.
  while (DequeueMessage(buffer, 0) != 0) {
    DequeueMessage(buffer, kMessageCapacity);
    // Copied out at once, because the next message reuses the buffer.
    messages.emplace_back(buffer);
  }
  return messages;
}

}  // namespace vantrel
