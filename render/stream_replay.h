// A stream file played on a virtual scan head of its own, as the device would have executed it:
// for `vantrel preview` and `vantrel verify` of a stream file. The file is read a piece at a
// time, so a long stream takes no more memory than a short one.
#ifndef VANTREL_RENDER_STREAM_REPLAY_H_
#define VANTREL_RENDER_STREAM_REPLAY_H_

#include <atomic>
#include <string>

#include "driver/virtual_scan_head.h"
#include "render/move_spool.h"

namespace vantrel {

// Plays the file at path ("-": standard input); *report is the head's report after the whole stream, and its moves go
// to spool when it is not null. Input waits do not wait: nothing can set an input of a stream
// replayed from a file. False with *error set when the file cannot be read. The replay ends
// early, as if the file ended there, when *cancel becomes true.
bool PlayStreamFile(const std::string& path, MoveSpool* spool, krxsim::HeadReport* report,
                    std::string* error, const std::atomic<bool>* cancel = nullptr);

}  // namespace vantrel

#endif  // VANTREL_RENDER_STREAM_REPLAY_H_
