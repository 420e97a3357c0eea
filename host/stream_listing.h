// `vantrel dump`: the records of a command stream, one line each.
#ifndef VANTREL_HOST_STREAM_LISTING_H_
#define VANTREL_HOST_STREAM_LISTING_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/mark_renderer.h"

namespace vantrel {

// Writes one line per record to out: its offset in the stream, its name and its fields. Returns
// false, with *error describing the record that stops the listing (unknown, truncated or
// malformed), when the stream does not decode to its end; the records before it are listed.
// With `units`, positions are shown in millimetres, speeds in mm/s and the power in percent
// after the raw fields.
bool ListStream(const std::vector<uint8_t>& bytes, std::FILE* out, std::string* error,
                const Calibration* units = nullptr);

}  // namespace vantrel

#endif  // VANTREL_HOST_STREAM_LISTING_H_
