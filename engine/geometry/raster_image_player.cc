#include "engine/geometry/raster_image_player.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/core/job_context.h"
#include "engine/core/job_state.h"
#include "engine/core/script_conventions.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/field_clip.h"
#include "engine/stream/laser_timing.h"
#include "engine/stream/move_length.h"
#include "formats/coding.h"
#include "formats/command_builder.h"
#include "formats/package_format.h"
#include "lua.hpp"
#include "platform/ticks.h"

// Nothing below keeps an object with a destructor in its frame: the flushes, the sends and the
// hook trigger may unwind with longjmp. The block buffer is a userdata of the script state for
// that reason: an unwound player leaves it to the collector.

namespace vantrel {

namespace {

constexpr size_t kErrorCapacity = 160;
// Header fields.
constexpr size_t kModeOffset = 4;
constexpr size_t kMaxLineOffset = 8;
// Move fields of jump and line records: f32 x, y, z; the line's pixel count follows.
constexpr size_t kPointOffset = 4;
constexpr size_t kPixelCountOffset = 16;
// The block: the line's jump, then the raster-line record and its samples.
constexpr size_t kBlockLineOffset = kLayoutMSize;
constexpr size_t kBlockSamplesOffset = kBlockLineOffset + kRasterHeadSize;

unsigned SampleFormat(uint16_t mode) { return (mode >> kRasterFormatShift) & 3u; }

size_t RoundUpToWord(size_t n) { return (n + 3) & ~size_t{3}; }

size_t HeaderSize(unsigned format) {
  return kRasterHeaderFixedSize + kRasterTableEntries * kRasterTableEntrySize[format];
}

// Bytes of the samples of an N-pixel line (formats 2 and 3: when every pixel marks).
uint64_t SampleBytes(unsigned format, uint64_t pixels) {
  switch (format) {
    case 0:
    case 1: return RoundUpToWord(pixels);
    case 2: return 4 * pixels;
    default: return 8 * pixels;
  }
}

bool Fail(char* error, size_t capacity, const char* format, auto... args) {
  std::snprintf(error, capacity, format, args...);
  return false;
}

// The walk of CheckRasterImage: the header in force and whether a jump has been given since.
struct CheckState {
  bool header = false;
  unsigned format = 0;
  uint32_t max_pixels = 0;
  bool jump = false;
};

bool CheckLine(const uint8_t* data, size_t at, size_t left, CheckState* s,
               RasterImageLayout* layout, char* error, size_t capacity, size_t* size) {
  if (!s->header) return Fail(error, capacity, "the line at offset %zu comes before a header", at);
  if (!s->jump) return Fail(error, capacity, "the line at offset %zu has no jump before it", at);
  if (left < kRasterLineFixedSize) {
    return Fail(error, capacity, "the line at offset %zu needs %zu bytes, %zu are left", at,
                kRasterLineFixedSize, left);
  }
  uint32_t pixels = DecodeFixed32(data + at + kPixelCountOffset);
  uint64_t needed = uint64_t{kRasterLineFixedSize} + pixels;
  if (needed > left) {
    return Fail(error, capacity,
                "the line at offset %zu holds %u pixels, which need %llu bytes; %zu are left", at,
                pixels, static_cast<unsigned long long>(needed), left);
  }
  if (pixels > s->max_pixels) {
    return Fail(error, capacity,
                "the line at offset %zu holds %u pixels, more than its header's maximum of %u",
                at, pixels, s->max_pixels);
  }
  if (s->format < 2 && pixels == 0) {
    return Fail(error, capacity, "the line at offset %zu holds no pixels", at);
  }
  uint64_t block = kBlockSamplesOffset + SampleBytes(s->format, pixels);
  if (block > INT32_MAX) {
    return Fail(error, capacity, "the line at offset %zu is too long to be sent", at);
  }
  if (block > layout->LargestBlock) layout->LargestBlock = static_cast<size_t>(block);
  if (s->format < 2) layout->HasPulseLines = true;
  // The padding after the pixels may be missing at the end of the section.
  *size = RoundUpToWord(static_cast<size_t>(needed));
  return true;
}

// The player's state; trivially destructible (see the note at the top).
struct Player {
  uint8_t* block;
  const uint8_t* table;  // the header's 256 entries inside the section
  unsigned format;
  uint16_t mode;
  uint16_t mark_delay;  // MarkDelay as it was when the header was read
  bool pulse_set;       // formats 0 and 1: the pixel period follows the header's first line
  int16_t x0, y0, z0;
  int16_t sent_x, sent_y, sent_z;  // where the last block sent left the hardware
  // The last jump: its design point (transformed, in bits) and, while that lies in the field,
  // the record the block carries before each line.
  float jump_x, jump_y;
  int16_t jump_z;
  bool jump_in_field;
  CommandRecordBuffer jump;
  uint16_t jump_delay;
  float tick_factor;  // ticks per table time unit: 1000 / LaserTick
  uint8_t pulse_ticks[kRasterTableEntries];  // format 0: table bytes in ticks of the period
};

uint32_t TableEntry(const Player& p, uint8_t pixel) {
  const uint8_t* entry = p.table + size_t{pixel} * kRasterTableEntrySize[p.format];
  switch (kRasterTableEntrySize[p.format]) {
    case 1: return *entry;
    case 2: return DecodeFixed16(entry);
    default: return DecodeFixed32(entry);
  }
}

uint16_t ToTicks(const Player& p, uint32_t time) {
  return static_cast<uint16_t>(TruncateToInt32(static_cast<float>(time) * p.tick_factor));
}

void ReadHeader(Player* p, const uint8_t* r) {
  p->mode = DecodeFixed16(r + kModeOffset);
  p->format = SampleFormat(p->mode);
  p->table = r + kRasterHeaderFixedSize;
  p->mark_delay = static_cast<uint16_t>(GetJobContext().MarkDelay);
  p->pulse_set = false;
  if (p->format >= 2) GetCommandStream().Flush();
}

// A move record's point, transformed; z converted and clamped.
void ReadPoint(const uint8_t* r, float* x, float* y, int16_t* z) {
  const JobContext& c = GetJobContext();
  TransformPoint(c, DecodeFloat32(r + kPointOffset), DecodeFloat32(r + kPointOffset + 4), x, y);
  *z = ToBitsZ(c, DecodeFloat32(r + kPointOffset + 8));
}

// A jump travels with the lines after it. One off the field waits for its line, which is cut to
// the field from the jump's own point.
void ReadJump(Player* p, const uint8_t* r) {
  ReadPoint(r, &p->jump_x, &p->jump_y, &p->jump_z);
  p->jump_in_field = TruncatesIntoField(p->jump_x, p->jump_y);
  if (!p->jump_in_field) return;
  auto x = static_cast<int16_t>(p->jump_x), y = static_cast<int16_t>(p->jump_y);
  BuildLayoutM(&p->jump, kCmdJump, x, y, p->jump_z, MoveLength2D(p->x0, p->y0, x, y),
               p->jump_delay);
  p->x0 = x;
  p->y0 = y;
  p->z0 = p->jump_z;
}

// The raster line moves at the plain mark speed: with the wobble on, the wobble's reduced
// speed is replaced first.
void AppendPlainMarkSpeed() {
  const JobContext& c = GetJobContext();
  if (!c.WobbleEnabled) return;
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(
      record, BuildLayoutD(&record, kCmdMarkSpeed, c.MarkInterval, c.MarkStep));
}

// Format 0: one pulse per pixel over the line time less the laser-on delay; a table byte g of
// 255 is a pulse as long as the period. One sample byte holds at most 255 ticks, so longer
// on-times are held at 255 instead of wrapping round to short ones.
void SetPulseFormat0(Player* p, uint32_t length, uint32_t pixels) {
  AppendPlainMarkSpeed();
  const JobContext& c = GetJobContext();
  int64_t line_time = int64_t{c.MarkInterval} * length / c.MarkStep;
  int64_t pixel_period = (line_time - c.LaserOnDelay) * 1000 / int64_t{pixels};
  SetFrequency(static_cast<float>(pixel_period));
  float period_ticks = static_cast<float>(TruncateToInt32(
      static_cast<float>(pixel_period) / static_cast<float>(c.LaserTick) + 0.5f));
  float scale = period_ticks / 255.0f;
  for (size_t g = 0; g < kRasterTableEntries; ++g) {
    int32_t ticks = TruncateToInt32(static_cast<float>(p->table[g]) * scale);
    p->pulse_ticks[g] = static_cast<uint8_t>(ticks < 0 ? 0 : ticks > 255 ? 255 : ticks);
  }
  GetCommandStream().Flush();
}

// Format 1: one pulse per pixel over the whole line time.
void SetPulseFormat1(uint32_t length, uint32_t pixels) {
  AppendPlainMarkSpeed();
  const JobContext& c = GetJobContext();
  int64_t pixel_period =
      int64_t{c.MarkInterval} * length * 1000 / (int64_t{c.MarkStep} * int64_t{pixels});
  SetFrequency(static_cast<float>(pixel_period));
  GetCommandStream().Flush();
}

// Formats 0 and 1: the samples, padded with zero samples to a whole word; returns the words.
size_t WriteByteSamples(const Player& p, const uint8_t* pixels, uint32_t count, uint8_t* out) {
  if (p.format == 0) {
    for (uint32_t i = 0; i < count; ++i) out[i] = p.pulse_ticks[pixels[i]];
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = p.table[pixels[i]];
  }
  size_t padded = RoundUpToWord(count);
  std::memset(out + count, 0, padded - count);
  return padded / 4;
}

// Formats 2 and 3: an entry per marked pixel at its distance along the line; returns the words.
size_t WriteTimedSamples(const Player& p, const uint8_t* pixels, uint32_t count, uint32_t length,
                         uint8_t* out) {
  float step = static_cast<float>(length) / static_cast<float>(uint64_t{count} + 1);
  float along = 0.0f;
  size_t words = 0;
  for (uint32_t i = 0; i < count; ++i) {
    along += step;
    uint32_t entry = TableEntry(p, pixels[i]);
    uint16_t position = static_cast<uint16_t>(TruncateToInt32(along));
    uint8_t* at = out + 4 * words;
    if (p.format == 2) {
      uint16_t ticks = ToTicks(p, entry);
      if (ticks == 0) continue;
      EncodeFixed16(at, position);
      EncodeFixed16(at + 2, ticks);
      words += 1;
    } else {
      if (entry == 0) continue;
      uint32_t times = (uint32_t{ToTicks(p, entry >> 16)} << 16) | ToTicks(p, entry & 0xFFFFu);
      EncodeFixed16(at, position);
      EncodeFixed16(at + 2, 0);
      EncodeFixed32(at + 4, times);
      words += 2;
    }
  }
  return words;
}

// The pixels of a line, and where they are marked.
struct LinePixels {
  BitsPoint to;
  uint32_t length;
  const uint8_t* pixels;
  uint32_t count;
};

// A line that leaves the field, or starts off it (from its jump's point to its end, both
// transformed): cut to the pixels that lie inside, which keep their places along the design's
// line. Pixel i of N lies at (i + 1) / (N + 1) of the line, so pixels k to m, marked from
// k / (N + 1) to (m + 2) / (N + 1) of it, land where they were. The jump that goes with the cut
// line, into `jump`, leads from where the hardware stands to where the line begins. False when
// no pixel is left; the player then sends nothing.
bool CutLineToField(const Player& p, float x, float y, LinePixels* line,
                    CommandRecordBuffer* jump) {
  FieldSegment part;
  if (!ClipSegmentToField(p.jump_x, p.jump_y, x, y, &part)) return false;
  double slots = static_cast<double>(line->count) + 1;
  double first = std::ceil(part.t0 * slots), past = std::floor(part.t1 * slots);
  if (past - first < 2) return false;
  auto at = [&](double slot, float from, float to) {
    return static_cast<float>(from + (double{to} - from) * (slot / slots));
  };
  FieldSegment cut;
  if (!ClipSegmentToField(at(first, p.jump_x, x), at(first, p.jump_y, y), at(past, p.jump_x, x),
                          at(past, p.jump_y, y), &cut)) {
    return false;
  }
  BuildLayoutM(jump, kCmdJump, cut.x0, cut.y0, p.jump_z,
               MoveLength2D(p.sent_x, p.sent_y, cut.x0, cut.y0), p.jump_delay);
  line->to.X = cut.x1;
  line->to.Y = cut.y1;
  line->length = MoveLength2D(cut.x0, cut.y0, cut.x1, cut.y1);
  line->pixels += static_cast<size_t>(first);
  line->count = static_cast<uint32_t>(past - first - 1);
  return true;
}

// Plays the line record at r: its samples and its jump leave as one block.
void PlayLine(Player* p, const uint8_t* r) {
  float x, y;
  LinePixels line;
  ReadPoint(r, &x, &y, &line.to.Z);
  line.pixels = r + kRasterLineFixedSize;
  line.count = DecodeFixed32(r + kPixelCountOffset);
  CommandRecordBuffer cut_jump;
  const CommandRecordBuffer* jump = &p->jump;
  if (p->jump_in_field && TruncatesIntoField(x, y)) [[likely]] {
    line.to.X = static_cast<int16_t>(x);
    line.to.Y = static_cast<int16_t>(y);
    line.length = MoveLength2D(p->x0, p->y0, line.to.X, line.to.Y);
  } else {
    CountClippedMove();
    if (!CutLineToField(*p, x, y, &line, &cut_jump)) {
      p->x0 = p->sent_x;  // nothing sent: the hardware stays where the last block left it
      p->y0 = p->sent_y;
      p->z0 = p->sent_z;
      return;
    }
    jump = &cut_jump;
  }
  const BitsPoint& to = line.to;
  uint32_t length = line.length;
  uint32_t count = line.count;
  const uint8_t* pixels = line.pixels;
  if (p->format < 2 && !p->pulse_set) {
    if (p->format == 0) {
      SetPulseFormat0(p, length, count);
    } else {
      SetPulseFormat1(length, count);
    }
    p->pulse_set = true;
  }
  uint8_t* samples = p->block + kBlockSamplesOffset;
  size_t words = p->format < 2 ? WriteByteSamples(*p, pixels, count, samples)
                               : WriteTimedSamples(*p, pixels, count, length, samples);
  std::memcpy(p->block, jump->bytes, kLayoutMSize);
  BuildRasterLineHead(p->block + kBlockLineOffset, to.X, to.Y, to.Z, length, p->mark_delay,
                      p->mode, static_cast<uint32_t>(words));
  GetCommandStream().SendUnbuffered(p->block,
                                    static_cast<int32_t>(kBlockSamplesOffset + 4 * words));
  p->x0 = p->sent_x = to.X;
  p->y0 = p->sent_y = to.Y;
  p->z0 = p->sent_z = to.Z;
}

void RaiseDamaged(lua_State* L, uint32_t image_id, const char* problem) {
  char message[kErrorCapacity + 48];
  std::snprintf(message, sizeof message, "Raster image %u is damaged: %s", image_id, problem);
  RaiseScriptError(L, message);
}

}  // namespace

bool CheckRasterImage(const uint8_t* data, size_t length, RasterImageLayout* layout, char* error,
                      size_t capacity) {
  *layout = RasterImageLayout();
  CheckState s;
  size_t at = 0;
  while (at < length) {
    size_t left = length - at;
    if (left < 4) {
      return Fail(error, capacity, "%zu byte(s) at offset %zu hold no whole record code", left,
                  at);
    }
    size_t size = 4;
    switch (DecodeFixed32(data + at)) {
      case kRasterHeader: {
        if (left < kRasterHeaderFixedSize) {
          return Fail(error, capacity, "the header at offset %zu needs %zu bytes, %zu are left",
                      at, kRasterHeaderFixedSize, left);
        }
        unsigned format = SampleFormat(DecodeFixed16(data + at + kModeOffset));
        size = HeaderSize(format);
        if (size > left) {
          return Fail(error, capacity,
                      "the header at offset %zu and its table need %zu bytes, %zu are left", at,
                      size, left);
        }
        s.header = true;
        s.format = format;
        s.max_pixels = DecodeFixed32(data + at + kMaxLineOffset);
        s.jump = false;
        break;
      }
      case kRasterJump:
        if (!s.header) {
          return Fail(error, capacity, "the jump at offset %zu comes before a header", at);
        }
        size = kRasterJumpSize;
        if (size > left) {
          return Fail(error, capacity, "the jump at offset %zu needs %zu bytes, %zu are left",
                      at, size, left);
        }
        s.jump = true;
        break;
      case kRasterLine:
        if (!CheckLine(data, at, left, &s, layout, error, capacity, &size)) return false;
        break;
      default:
        break;  // skipped one word at a time
    }
    at += size;
  }
  return true;
}

void PlayRasterImage(lua_State* L, uint32_t image_id, const uint8_t* data, size_t length) {
  if (length < 1) return;
  RasterImageLayout layout;
  char problem[kErrorCapacity];
  if (!CheckRasterImage(data, length, &layout, problem, sizeof problem)) {
    RaiseDamaged(L, image_id, problem);
  }
  JobContext& c = GetJobContext();
  if (layout.HasPulseLines && c.MarkStep == 0) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "Raster image %u needs a mark speed: the mark step is 0", image_id);
    RaiseScriptError(L, message);
  }

  Player p;
  // A jump is written into the block even when no line follows it.
  size_t block_size = layout.LargestBlock > kBlockSamplesOffset ? layout.LargestBlock
                                                                 : kBlockSamplesOffset;
  p.block = static_cast<uint8_t*>(lua_newuserdata(L, block_size));
  p.table = nullptr;
  p.format = 0;
  p.mode = 0;
  p.mark_delay = 0;
  p.pulse_set = false;
  p.x0 = c.CurrentX;
  p.y0 = c.CurrentY;
  p.z0 = c.CurrentZ;
  p.sent_x = c.CurrentX;
  p.sent_y = c.CurrentY;
  p.sent_z = c.CurrentZ;
  p.jump_in_field = false;
  p.jump_x = static_cast<float>(c.CurrentX);
  p.jump_y = static_cast<float>(c.CurrentY);
  p.jump_z = c.CurrentZ;
  p.jump_delay = static_cast<uint16_t>(c.JumpDelay);
  p.tick_factor = 1000.0f / static_cast<float>(c.LaserTick);

  for (size_t at = 0; at < length;) {
    const uint8_t* r = data + at;
    switch (DecodeFixed32(r)) {
      case kRasterHeader:
        ReadHeader(&p, r);
        at += HeaderSize(p.format);
        break;
      case kRasterJump:
        ReadJump(&p, r);
        at += kRasterJumpSize;
        break;
      case kRasterLine:
        PlayLine(&p, r);
        at += RoundUpToWord(kRasterLineFixedSize + size_t{DecodeFixed32(r + kPixelCountOffset)});
        break;
      default:
        at += 4;
        break;
    }
    YieldProcessor();
    if (StopIsRequested()) break;
    ActOnControlRequests(L);
  }

  c.CurrentX = p.x0;
  c.CurrentY = p.y0;
  c.CurrentZ = p.z0;
  c.DesignApart = false;  // the script's next move starts from where the hardware is
  lua_pop(L, 1);
}

}  // namespace vantrel
