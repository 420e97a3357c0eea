/*
 * Prints decoded records one by one until the decoder reports the end or an error, adding
 * converted values when a calibration is given.
 */
#include "host/stream_listing.h"

#include "formats/command_decoder.h"

namespace vantrel {

namespace {

// The record's values in millimetres, mm/s or percent; empty for the others.
std::string InUnits(const CommandRecord& r, const Calibration& c) {
  char text[96];
  switch (r.code) {
    case kCmdJump:
    case kCmdMark:
    case kCmdRasterLine:
    case kCmdMotfResetJump:
      std::snprintf(text, sizeof(text), "  [x=%.3f mm y=%.3f mm]", c.X(r.x), c.Y(r.y));
      return text;
    case kCmdJumpSpeed:
    case kCmdMarkSpeed: {
      // The interval is the divisor below, so zero is answered first.
      if (r.value1 == 0) return "  [no speed]";
      // step bits every interval microseconds.
      double bits_per_s = double(r.value2) / r.value1 * 1e6;
      // Speed has no direction here, so the mean scale of the two axes is used. With value2 = 5,
      // value1 = 10 and 1000 bits per mm on both axes: 500000 bits/s * 2 / 2000 = 500 mm/s.
      std::snprintf(text, sizeof(text), "  [%.1f mm/s]",
                    bits_per_s * 2 / (c.bits_per_mm_x + c.bits_per_mm_y));
      return text;
    }
    case kCmdLaserPower:
      // The raw power runs to 255: 255 / 2.55 is 100 %.
      std::snprintf(text, sizeof(text), "  [%.1f %%]", r.value / 2.55);
      return text;
    default: return "";
  }
}

}  // namespace

bool ListStream(const std::vector<uint8_t>& bytes, std::FILE* out, std::string* error,
                const Calibration* units) {
  CommandDecoder decoder(bytes.data(), bytes.size());
  CommandRecord record;
  for (;;) {
    DecodeStatus status = decoder.Next(&record);
    if (status == DecodeStatus::kEnd) return true;
    if (status != DecodeStatus::kRecord) {
      *error = decoder.error();
      return false;
    }
    std::string extra = units != nullptr ? InUnits(record, *units) : "";
    std::fprintf(out, "%8zu  %s%s\n", record.offset, DescribeCommand(record).c_str(),
                 extra.c_str());
  }
}

}  // namespace vantrel
