/*
 * Feeds a whole recorded stream to a fresh virtual head, hands each move to the spool if there is
 * one, and returns the head's report.
 */
#include "host/stream_replay.h"

#include <memory>

namespace vantrel {

krxsim::HeadReport PlayStream(const std::vector<uint8_t>& stream, MoveSpool* spool) {
  krxsim::HeadSettings settings;
  settings.input_wait_timeout = std::chrono::milliseconds(0);
  settings.keep_moves = false;
  if (spool != nullptr) settings.on_move = [spool](const krxsim::HeadMove& m) { spool->Add(m); };
  krxsim::VirtualScanHead head(std::make_shared<krxsim::LocalPeripherals>(), settings);
  head.Consume(stream);
  head.Finish();
  return head.Report();
}

}  // namespace vantrel
