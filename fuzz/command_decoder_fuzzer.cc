// The command decoder on any bytes. Oracle: the decoded records tile the stream from its start
// (each begins where the one before ended, with a size its layout allows) up to the decoder's
// cursor; the stream ends exactly there when the status says so; a refusal leaves the cursor
// where it was and says why; every decoded record has a name and a description.
#include "formats/command_decoder.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  CommandDecoder decoder(data, size);
  CommandRecord record;
  size_t end = 0;
  DecodeStatus status;
  while ((status = decoder.Next(&record)) == DecodeStatus::kRecord) {
    FUZZ_CHECK(record.offset == end, "a record begins where the one before ended");
    FUZZ_CHECK(record.size > 0 && record.size <= size - end, "a record lies inside the stream");
    FUZZ_CHECK(record.size % 4 == 0, "a record is a whole number of 32-bit words");
    FUZZ_CHECK(CommandName(record.code) != nullptr, "a decoded record has a name");
    FUZZ_CHECK(!DescribeCommand(record).empty(), "a decoded record has a description");
    end += record.size;
    FUZZ_CHECK(decoder.offset() == end, "the cursor moves past the record");
  }
  FUZZ_CHECK(decoder.offset() == end, "a refusal leaves the cursor on the record");
  FUZZ_CHECK((status == DecodeStatus::kEnd) == (end == size),
             "the stream ends after its last record");
  FUZZ_CHECK(status == DecodeStatus::kEnd || !decoder.error().empty(), "a refusal says why");
  FUZZ_CHECK(decoder.Next(&record) == status && decoder.offset() == end,
             "a second look at the same bytes ends alike");

  DecodedCommands all = DecodeCommands(data, size);
  FUZZ_CHECK(all.status == status, "the whole-stream decoding agrees with the cursor");
  size_t tiled = 0;
  for (const CommandRecord& r : all.records) tiled += r.size;
  FUZZ_CHECK(tiled == end, "the whole-stream decoding covers the same bytes");
  return 0;
}
