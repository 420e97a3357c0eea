/*
 * Turns a byte stream of command records back into structured records and into text for people to
 * read. One table ties each code to its layout and name: the layout decides how many bytes a
 * record takes and which fields are read, and the name serves error texts and descriptions. The
 * decoder walks the stream by an offset that moves only past a record that passed its checks, so
 * decoding stops at the first bad record and cannot resynchronise after it. DecodeCommands drives
 * that walk to its end and keeps the records read before a failure.
 */
#include "formats/command_decoder.h"

#include <cstdio>
#include <utility>

#include "formats/coding.h"

namespace vantrel {

namespace {

struct CommandInfo {
  uint16_t code;
  CommandLayout layout;
  const char* name;
};

// A code without a row here stops decoding as unknown, because its size cannot be told. The layout
// in a row must be the one its builder writes, or every later record is read from the wrong
// offset.
constexpr CommandInfo kCommands[] = {
    {kCmdLaserSignalOn, CommandLayout::kA, "CmdLaserSignalOn"},
    {kCmdLaserSignalOff, CommandLayout::kA, "CmdLaserSignalOff"},
    {kCmdJobBegin, CommandLayout::kA, "CmdJobBegin"},
    {kCmdJobEnd, CommandLayout::kA, "CmdJobEnd"},
    {kCmdLaserPower, CommandLayout::kA, "CmdLaserPower"},
    {kCmdLaserOffDelay, CommandLayout::kA, "CmdLaserOffDelay"},
    {kCmdWobbleShape, CommandLayout::kWobbleShape, "CmdWobbleShape"},
    {kCmdWobbleEnable, CommandLayout::kA, "CmdWobbleEnable"},
    {kCmdMotfMode, CommandLayout::kA, "CmdMotfMode"},
    {kCmdMotfDirection, CommandLayout::kA, "CmdMotfDirection"},
    {kCmdMotfStart, CommandLayout::kA, "CmdMotfStart"},
    {kCmdJobMode, CommandLayout::kA, "CmdJobMode"},
    {kCmdJobSignal, CommandLayout::kA, "CmdJobSignal"},
    {kCmdLaserPipelineDelay, CommandLayout::kA, "CmdLaserPipelineDelay"},
    {kCmdRealtimeTransformEnable, CommandLayout::kA, "CmdRealtimeTransformEnable"},
    {kCmdLaserOnDelay, CommandLayout::kA, "CmdLaserOnDelay"},
    {kCmdDwell, CommandLayout::kB, "CmdDwell"},
    {kCmdWait, CommandLayout::kB, "CmdWait"},
    {kCmdMotfCalFactor, CommandLayout::kB, "CmdMotfCalFactor"},
    {kCmdMotfWaitForCount, CommandLayout::kB, "CmdMotfWaitForCount"},
    {kCmdAnalogOut, CommandLayout::kD, "CmdAnalogOut"},
    {kCmdDigitalOut, CommandLayout::kD, "CmdDigitalOut"},
    {kCmdMarkSpeed, CommandLayout::kD, "CmdMarkSpeed"},
    {kCmdJumpSpeed, CommandLayout::kD, "CmdJumpSpeed"},
    {kCmdWaitForEvent, CommandLayout::kB, "CmdWaitForEvent"},
    {kCmdMotfResetJump, CommandLayout::kF, "CmdMotfResetJump"},
    {kCmdLaserPulse, CommandLayout::kE, "CmdLaserPulse"},
    {kCmdWaitForInput, CommandLayout::kE, "CmdWaitForInput"},
    {kCmdJump, CommandLayout::kM, "CmdJump"},
    {kCmdMark, CommandLayout::kM, "CmdMark"},
    {kCmdRasterLine, CommandLayout::kRasterLine, "CmdRasterLine"},
};

// Linear search; the result points into the constant table and so stays valid, and null means an
// unknown code.
const CommandInfo* FindCommand(uint16_t code) {
  for (const CommandInfo& info : kCommands) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// Size of the fixed part of a layout (for the two payload layouts, the head).
size_t HeadSize(CommandLayout layout) {
  switch (layout) {
    case CommandLayout::kA: return kLayoutASize;
    case CommandLayout::kB: return kLayoutBSize;
    case CommandLayout::kD: return kLayoutDSize;
    case CommandLayout::kE: return kLayoutESize;
    case CommandLayout::kF: return kLayoutFSize;
    case CommandLayout::kM: return kLayoutMSize;
    // The head has the shape of layout A, a code and one value; Next adds the sample bytes that
    // follow it.
    case CommandLayout::kWobbleShape: return kLayoutASize;
    case CommandLayout::kRasterLine: return kRasterHeadSize;
  }
  return kLayoutASize;
}

// Text beyond 159 characters is cut. The arguments must match the format's conversions exactly, as
// they pass through C varargs.
std::string Format(const char* format, auto... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

// Keeps the pointer without copying the bytes, so the buffer must outlive the decoder's last Next.
CommandDecoder::CommandDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

// Leaves the offset where it is, so calling Next again after a failure reports the same failure.
DecodeStatus CommandDecoder::Fail(DecodeStatus status, std::string text) {
  error_ = std::move(text);
  return status;
}

DecodeStatus CommandDecoder::Next(CommandRecord* record) {
  // Cannot wrap: the offset grows only by sizes already checked against the bytes left.
  size_t left = size_ - offset_;
  if (left == 0) return DecodeStatus::kEnd;
  if (left < 2) {
    return Fail(DecodeStatus::kTruncated,
                Format("truncated record at offset %zu: %zu byte(s) left, no whole code",
                       offset_, left));
  }
  const uint8_t* p = data_ + offset_;
  uint16_t code = DecodeFixed16(p + kCodeOffset);
  const CommandInfo* info = FindCommand(code);
  if (info == nullptr) {
    return Fail(DecodeStatus::kUnknownCode,
                Format("unknown command code 0x%04X at offset %zu", code, offset_));
  }
  size_t head = HeadSize(info->layout);
  // The whole head must be present before the raster word count inside it is read.
  if (left < head) {
    return Fail(DecodeStatus::kTruncated,
                Format("truncated %s at offset %zu: needs %zu bytes, %zu left", info->name,
                       offset_, head, left));
  }
  size_t size = head;
  if (info->layout == CommandLayout::kWobbleShape) size += kWobbleSampleBytes;
  if (info->layout == CommandLayout::kRasterLine) {
    // The count is in 4-byte words: 3 words make a record of 20 + 12 = 32 bytes. It is widened
    // before the multiplication because 0x40000000 words times 4 would wrap to 0 in 32 bits, and
    // the length check below would then pass.
    size += 4 * static_cast<size_t>(DecodeFixed32(p + kRasterSampleWordsOffset));
  }
  if (left < size) {
    return Fail(DecodeStatus::kTruncated,
                Format("truncated %s at offset %zu: needs %zu bytes, %zu left", info->name,
                       offset_, size, left));
  }
  // Layouts D, F and M end in a field their builders set to 0; another value there suggests a
  // damaged or misaligned stream.
  bool zero_ok = true;
  switch (info->layout) {
    case CommandLayout::kD: zero_ok = DecodeFixed16(p + kDZeroOffset) == 0; break;
    case CommandLayout::kF: zero_ok = DecodeFixed16(p + kFZeroOffset) == 0; break;
    case CommandLayout::kM: zero_ok = DecodeFixed16(p + kMZeroOffset) == 0; break;
    default: break;
  }
  if (!zero_ok) {
    return Fail(DecodeStatus::kNonZeroField,
                Format("%s at offset %zu: its zero field is not zero", info->name, offset_));
  }

  // Starting from a fresh record keeps samples or payload of an earlier one from staying in the
  // caller's object, which is overwritten only on success.
  CommandRecord r;
  r.code = code;
  r.layout = info->layout;
  r.offset = offset_;
  r.size = size;
  switch (info->layout) {
    case CommandLayout::kA:
      r.value = DecodeFixed16(p + kValueOffset);
      break;
    case CommandLayout::kWobbleShape:
      r.value = DecodeFixed16(p + kValueOffset);
      r.samples.resize(kWobbleSampleCount);
      for (size_t i = 0; i < kWobbleSampleCount; ++i) {
        r.samples[i] = DecodeFixed16(p + kLayoutASize + 2 * i);
      }
      break;
    case CommandLayout::kB:
      r.value1 = DecodeFixed16(p + kValueOffset);
      r.value2 = DecodeFixed32(p + kValue2Offset);
      break;
    case CommandLayout::kD:
      r.value1 = DecodeFixed16(p + kValueOffset);
      // Only 16 bits here, widened into the field that layout B fills with 32.
      r.value2 = DecodeFixed16(p + kValue2Offset);
      break;
    case CommandLayout::kE:
      r.value1 = DecodeFixed16(p + kValueOffset);
      r.value2 = DecodeFixed32(p + kValue2Offset);
      r.value3 = DecodeFixed32(p + kValue3Offset);
      break;
    case CommandLayout::kF:
    case CommandLayout::kM:
    case CommandLayout::kRasterLine:
      // The cast restores the sign: 0xFFFF becomes -1.
      r.x = static_cast<int16_t>(DecodeFixed16(p + kXOffset));
      r.y = static_cast<int16_t>(DecodeFixed16(p + kYOffset));
      r.z = static_cast<int16_t>(DecodeFixed16(p + kZOffset));
      // Layout F shares only the position with the other two; it has a 16-bit value where they go
      // on with a length.
      if (info->layout == CommandLayout::kF) {
        r.value = DecodeFixed16(p + kFValueOffset);
        break;
      }
      r.length = DecodeFixed32(p + kLengthOffset);
      r.delay = DecodeFixed16(p + kDelayOffset);
      if (info->layout == CommandLayout::kRasterLine) {
        r.mode = DecodeFixed16(p + kRasterModeOffset);
        r.sample_words = DecodeFixed32(p + kRasterSampleWordsOffset);
        // Copies the 4 * sample_words bytes behind the head, including any padding samples, since
        // the pixel count is not known here.
        r.payload.assign(p + kRasterHeadSize, p + size);
      }
      break;
  }
  *record = std::move(r);
  offset_ += size;
  error_.clear();
  return DecodeStatus::kRecord;
}

// Returns the records read up to the end or the first failure. The status tells which it was, and
// the error text stays empty at a clean end.
DecodedCommands DecodeCommands(const uint8_t* data, size_t size) {
  DecodedCommands result;
  CommandDecoder decoder(data, size);
  CommandRecord record;
  for (;;) {
    DecodeStatus status = decoder.Next(&record);
    if (status != DecodeStatus::kRecord) {
      result.status = status;
      result.error = decoder.error();
      return result;
    }
    // Moving out of record is fine, since the next successful Next assigns it anew.
    result.records.push_back(std::move(record));
  }
}

const char* CommandName(uint16_t code) {
  const CommandInfo* info = FindCommand(code);
  return info == nullptr ? nullptr : info->name;
}

// The fields shown follow the record's own layout, not the table's, so a record with an unknown
// code can still be described, its code in hexadecimal in place of the name.
std::string DescribeCommand(const CommandRecord& r) {
  const char* name = CommandName(r.code);
  std::string text = name != nullptr ? name : Format("0x%04X", r.code);
  switch (r.layout) {
    case CommandLayout::kA:
      return text + Format(" value=%u", r.value);
    case CommandLayout::kWobbleShape:
      // A record not filled by the decoder may have no samples, and back() on an empty vector is
      // undefined, so 0 is shown instead.
      return text + Format(" step=%u samples[255]=%u", r.value,
                           r.samples.empty() ? 0u : unsigned{r.samples.back()});
    case CommandLayout::kB:
    case CommandLayout::kD:
      return text + Format(" value1=%u value2=%u", r.value1, r.value2);
    case CommandLayout::kE:
      return text + Format(" value1=%u value2=%u value3=%u", r.value1, r.value2, r.value3);
    case CommandLayout::kF:
      return text + Format(" x=%d y=%d z=%d value=%u", r.x, r.y, r.z, r.value);
    case CommandLayout::kM:
      return text + Format(" x=%d y=%d z=%d length=%u delay=%u", r.x, r.y, r.z, r.length,
                           r.delay);
    case CommandLayout::kRasterLine:
      return text + Format(" x=%d y=%d z=%d length=%u delay=%u mode=0x%04X words=%u", r.x, r.y,
                           r.z, r.length, r.delay, r.mode, r.sample_words);
  }
  // Reached only if the layout holds none of the listed values; the text is then the name alone.
  return text;
}

}  // namespace vantrel
