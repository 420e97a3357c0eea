#include "host/stream_listing.h"

#include "formats/command_decoder.h"

namespace vantrel {

bool ListStream(const std::vector<uint8_t>& bytes, std::FILE* out, std::string* error) {
  CommandDecoder decoder(bytes.data(), bytes.size());
  CommandRecord record;
  for (;;) {
    DecodeStatus status = decoder.Next(&record);
    if (status == DecodeStatus::kEnd) return true;
    if (status != DecodeStatus::kRecord) {
      *error = decoder.error();
      return false;
    }
    std::fprintf(out, "%8zu  %s\n", record.offset, DescribeCommand(record).c_str());
  }
}

}  // namespace vantrel
