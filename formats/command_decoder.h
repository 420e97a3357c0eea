// The one reader of the command record format (command_format.h).
//
// Tests, the virtual scan head and the host tool all read command streams through this decoder, so
// that the layouts are known in exactly two places: here and in the builders (command_builder.h).
// The decoder never guesses: a record whose code is unknown, whose bytes run past the end of the
// data, or whose zero fields are not zero stops the decoding with a status and a text that says
// where and why, and the cursor stays on that record.
#ifndef VANTREL_FORMATS_COMMAND_DECODER_H_
#define VANTREL_FORMATS_COMMAND_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/command_format.h"

namespace vantrel {

// One decoded record. Only the fields of its layout are set; the others stay 0.
struct CommandRecord {
  uint16_t code = 0;
  CommandLayout layout = CommandLayout::kA;
  size_t offset = 0;  // where the record begins in the decoded data
  size_t size = 0;    // its size in bytes, payload included
  uint16_t value = 0;   // A value (WobbleShape: the phase step), F value
  uint16_t value1 = 0;  // B, D, E
  uint32_t value2 = 0;  // B, D (16 bits), E
  uint32_t value3 = 0;  // E
  int16_t x = 0, y = 0, z = 0;  // F, M, RasterLine
  uint32_t length = 0;          // M, RasterLine
  uint16_t delay = 0;           // M; RasterLine mark delay
  uint16_t mode = 0;            // RasterLine mode word
  uint32_t sample_words = 0;    // RasterLine
  std::vector<uint16_t> samples;  // WobbleShape: the 256 amplitude samples
  std::vector<uint8_t> payload;   // RasterLine: the sample bytes after the head

  // The value of an A record read as the signed 16-bit number it carries (CmdLaserOnDelay).
  int16_t signed_value() const { return static_cast<int16_t>(value); }
};

enum class DecodeStatus {
  kRecord,        // a record was decoded
  kEnd,           // the data ends exactly after the last record
  kTruncated,     // the data ends inside a record (more bytes may complete it)
  kUnknownCode,   // the code names no record
  kNonZeroField,  // a field that the layout fixes at zero is not zero
};

class CommandDecoder {
 public:
  // `data` must stay valid and unchanged while the decoder is used.
  CommandDecoder(const uint8_t* data, size_t size);

  // Decodes the record at the cursor into *record and moves past it (kRecord), or reports why it
  // cannot (any other status; the cursor does not move and error() says what is wrong).
  DecodeStatus Next(CommandRecord* record);

  // Bytes before the cursor: all of them belong to records that were decoded.
  size_t offset() const { return offset_; }
  const std::string& error() const { return error_; }

 private:
  DecodeStatus Fail(DecodeStatus status, std::string text);

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  std::string error_;
};

// Every record of a complete stream. status is kEnd when the whole stream decoded; otherwise
// records holds those before the bad one and error describes it.
struct DecodedCommands {
  std::vector<CommandRecord> records;
  DecodeStatus status = DecodeStatus::kEnd;
  std::string error;
};
DecodedCommands DecodeCommands(const uint8_t* data, size_t size);

// The record's name ("CmdMark"), or nullptr for a code that names no record.
const char* CommandName(uint16_t code);

// One line for listings and test messages, e.g. "CmdMark x=3 y=4 z=0 length=4 delay=100".
std::string DescribeCommand(const CommandRecord& record);

}  // namespace vantrel

#endif  // VANTREL_FORMATS_COMMAND_DECODER_H_
