// A stream file played on a virtual scan head of its own, as the device would have executed it:
// for `vantrel preview` and `vantrel verify` of a stream file.
#ifndef VANTREL_HOST_STREAM_REPLAY_H_
#define VANTREL_HOST_STREAM_REPLAY_H_

#include <cstdint>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "host/move_spool.h"

namespace vantrel {

// The head's report after the whole stream; its moves go to spool when it is not null. Input
// waits do not wait: nothing can set an input of a stream replayed from a file.
krxsim::HeadReport PlayStream(const std::vector<uint8_t>& stream, MoveSpool* spool);

}  // namespace vantrel

#endif  // VANTREL_HOST_STREAM_REPLAY_H_
