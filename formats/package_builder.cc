/*
 * Turns job settings, scripts, fonts and image records into the bytes of a job package by
 * appending little-endian values to growing byte vectors. PackageBuilder only queues sections
 * while they are added; offsets exist once Finish() lays the queue out and writes the directory
 * from the positions it recorded. The two image builders are separate from it: each appends
 * records to its own buffer, whose bytes can then be queued as a section. The version must be
 * settled before job settings are added, because their words are encoded at once while the version
 * word is written last.
 */
#include "formats/package_builder.h"

#include <bit>
#include <cstring>

#include "formats/coding.h"

namespace vantrel {

// Grows the vector first and takes data() afterwards, since resize may move the storage.
void AppendU16(Bytes* out, uint16_t value) {
  out->resize(out->size() + 2);
  EncodeFixed16(out->data() + out->size() - 2, value);
}

void AppendU32(Bytes* out, uint32_t value) {
  out->resize(out->size() + 4);
  EncodeFixed32(out->data() + out->size() - 4, value);
}

// Stores the float's bit pattern, not a converted integer: 1.0f becomes 0x3F800000.
void AppendF32(Bytes* out, float value) { AppendU32(out, std::bit_cast<uint32_t>(value)); }

namespace {

// Aligns relative to the start of the vector: a size of 5 grows to 8, and 8 stays as it is.
void PadToWord(Bytes* out) {
  while (out->size() % 4 != 0) out->push_back(0);
}

// The NUL counts in the section length, so "x=1" takes 4 bytes and an empty text still gives one
// byte. The reader refuses a script section with no NUL inside it.
Bytes TextSection(std::string_view text) {
  Bytes data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

}  // namespace

// ---- PackageBuilder ----

void PackageBuilder::AddJobSettings(const JobSettings& s) {
  Bytes data;
  AppendU32(&data, s.ModeFlag);
  AppendU32(&data, s.Units);
  // Each version extends the one before, giving 8, 16 or 36 bytes. Settings encoded for version 0
  // but stamped 2 by a later SetVersion would be too short for the reader.
  if (version_ >= 1) {
    AppendU32(&data, s.SpeedOverride ? 1 : 0);
    AppendF32(&data, s.OverrideSpeed);
  }
  if (version_ >= 2) {
    AppendU32(&data, s.EndSignal ? 1 : 0);
    AppendU32(&data, s.Park ? 1 : 0);
    AppendF32(&data, s.ParkX);
    AppendF32(&data, s.ParkY);
    AppendF32(&data, s.ParkZ);
  }
  AddSection(kSectionJobSettings, 0, data);
}

void PackageBuilder::AddPrologueScript(std::string_view text) {
  AddSection(kSectionPrologueScript, 0, TextSection(text));
}

void PackageBuilder::AddJobScript(std::string_view text) {
  AddSection(kSectionJobScript, 0, TextSection(text));
}

void PackageBuilder::AddFontTable(const std::vector<Bytes>& font_files) {
  // Data stays empty here; Finish() builds the table from the copied font files.
  sections_.push_back(Pending{kSectionFontTable, 0, {}, true, font_files});
}

void PackageBuilder::AddVectorImage(uint32_t id, std::span<const uint8_t> section) {
  AddSection(kSectionVectorImage, id, section);
}

void PackageBuilder::AddRasterImage(uint32_t id, std::span<const uint8_t> section) {
  AddSection(kSectionRasterImage, id, section);
}

void PackageBuilder::AddSection(uint32_t type, uint32_t id, std::span<const uint8_t> section) {
  sections_.push_back(Pending{type, id, Bytes(section.begin(), section.end()), false, {}});
}

Bytes PackageBuilder::Finish() const {
  Bytes out;
  AppendU32(&out, kPackageMagic);
  // Zero-fills bytes 4 to 15 so that the version word lands at offset 16 and the header ends at
  // 20.
  out.resize(kPackageVersionOffset, 0);
  AppendU32(&out, version_);

  std::vector<PackageEntry> entries;
  for (const Pending& section : sections_) {
    PadToWord(&out);
    // The offset is taken after padding, so it is a multiple of 4. Length is filled in below and
    // leaves out any padding that follows.
    PackageEntry entry{section.Type, section.Id, uint32_t(out.size()), 0};
    if (section.IsFontTable) {
      // The table, then the blocks right after it, so the offsets are known as it is written.
      size_t table = out.size();
      AppendU32(&out, uint32_t(section.Fonts.size()));
      // Reserves one zeroed offset slot per font, to be patched in the loop. The entry's length
      // covers only the count and these slots, 12 bytes for two fonts; the blocks are reached
      // through the offsets.
      out.resize(out.size() + 4 * section.Fonts.size(), 0);
      entry.Length = uint32_t(out.size() - table);
      for (size_t i = 0; i < section.Fonts.size(); ++i) {
        PadToWord(&out);
        // Patches slot i with the block's start, so this must come after the padding and before
        // the block is appended. With the table at 20 and fonts of 6 and 1 bytes, the blocks start
        // at 32 and 44. data() is fetched anew each time because appending may move the buffer.
        EncodeFixed32(out.data() + table + 4 + 4 * i, uint32_t(out.size()));
        AppendU32(&out, uint32_t(section.Fonts[i].size()));
        out.insert(out.end(), section.Fonts[i].begin(), section.Fonts[i].end());
      }
    } else {
      out.insert(out.end(), section.Data.begin(), section.Data.end());
      entry.Length = uint32_t(section.Data.size());
    }
    entries.push_back(entry);
  }

  PadToWord(&out);
  uint32_t directory = uint32_t(out.size());
  for (const PackageEntry& e : entries) {
    AppendU32(&out, e.Type);
    AppendU32(&out, e.Id);
    AppendU32(&out, e.Offset);
    AppendU32(&out, e.Length);
  }
  // The trailer is 8 bytes, so (length - directory) / 16 counts exactly the entries written.
  AppendU32(&out, directory);
  AppendU32(&out, 0);
  return out;
}

// ---- VectorImageBuilder ----

void VectorImageBuilder::Move(uint32_t code, float x, float y, float z) {
  AppendU32(&data_, code);
  AppendF32(&data_, x);
  AppendF32(&data_, y);
  AppendF32(&data_, z);
}

// The zero half fills the record to 8 bytes. A delay of -1 is stored as 0xFFFF followed by 0, so
// the sign is not extended into the upper half.
void VectorImageBuilder::Half(uint32_t code, uint16_t value) {
  AppendU32(&data_, code);
  AppendU16(&data_, value);
  AppendU16(&data_, 0);
}

void VectorImageBuilder::Full(uint32_t code, uint32_t value) {
  AppendU32(&data_, code);
  AppendU32(&data_, value);
}

void VectorImageBuilder::Speed(uint32_t code, uint16_t interval, uint16_t step, float speed) {
  AppendU32(&data_, code);
  AppendU16(&data_, interval);
  AppendU16(&data_, 0);
  // The interval selects the form: nonzero writes the step and a zero half, zero writes the float
  // in the same place. Both give 12 bytes. A pair with interval 0 therefore comes out as speed 0,
  // without its step.
  if (interval != 0) {
    AppendU16(&data_, step);
    AppendU16(&data_, 0);
  } else {
    AppendF32(&data_, speed);
  }
}

void VectorImageBuilder::Jump(float x, float y, float z) { Move(kVectorJump, x, y, z); }
void VectorImageBuilder::Mark(float x, float y, float z) { Move(kVectorMark, x, y, z); }
void VectorImageBuilder::JumpDelay(int16_t d) { Half(kVectorJumpDelay, uint16_t(d)); }
void VectorImageBuilder::MarkDelay(int16_t d) { Half(kVectorMarkDelay, uint16_t(d)); }
void VectorImageBuilder::PolygonDelay(int16_t d) { Half(kVectorPolygonDelay, uint16_t(d)); }
void VectorImageBuilder::VariablePolygonDelay(bool on) { Full(kVectorVariablePolygon, on); }
void VectorImageBuilder::JumpSpeedPair(uint16_t interval, uint16_t step) {
  Speed(kVectorJumpSpeed, interval, step, 0);
}
void VectorImageBuilder::JumpSpeed(float speed) { Speed(kVectorJumpSpeed, 0, 0, speed); }
void VectorImageBuilder::MarkSpeedPair(uint16_t interval, uint16_t step) {
  Speed(kVectorMarkSpeed, interval, step, 0);
}
void VectorImageBuilder::MarkSpeed(float speed) { Speed(kVectorMarkSpeed, 0, 0, speed); }
void VectorImageBuilder::LaserOffDelay(uint16_t d) { Half(kVectorLaserOffDelay, d); }
void VectorImageBuilder::LaserOnDelay(uint32_t d) { Full(kVectorLaserOnDelay, d); }
void VectorImageBuilder::Dwell(int32_t duration) { Full(kVectorDwell, uint32_t(duration)); }
void VectorImageBuilder::PipelineDelay(uint16_t d) { Half(kVectorPipelineDelay, d); }
void VectorImageBuilder::LaserPower(uint16_t power) { Half(kVectorLaserPower, power); }

void VectorImageBuilder::LaserPulse(uint16_t channel, float kilohertz, float duty) {
  AppendU32(&data_, kVectorLaserPulse);
  AppendU16(&data_, channel);
  // Fills the channel's word so that the first float sits at offset 8 of the record.
  AppendU16(&data_, 0);
  AppendF32(&data_, kilohertz);
  AppendF32(&data_, duty);
}

void VectorImageBuilder::DigitalOut(uint32_t output, uint32_t value) {
  AppendU32(&data_, kVectorDigitalOut);
  AppendU32(&data_, output);
  AppendU32(&data_, value);
}

void VectorImageBuilder::Wobble(float thickness, float overlap) {
  AppendU32(&data_, kVectorWobble);
  AppendF32(&data_, thickness);
  AppendF32(&data_, overlap);
}

void VectorImageBuilder::WobbleEnabled(bool on) { Full(kVectorWobbleEnable, on); }
void VectorImageBuilder::Word(uint32_t word) { AppendU32(&data_, word); }

// ---- RasterImageBuilder ----

void RasterImageBuilder::Header(unsigned format, uint16_t mode_bits, uint32_t max_line_size,
                                std::span<const uint32_t> table) {
  // Keeps the format within 0 to 3, which also bounds the index into the entry size table below.
  format &= 3;
  AppendU32(&data_, kRasterHeader);
  // Caller bits 14 and 15 are cleared before the format goes in: mode bits 0xC001 with format 2
  // give 0x8001.
  AppendU16(&data_, uint16_t((mode_bits & 0x3FFF) | (format << kRasterFormatShift)));
  AppendU16(&data_, 0);
  AppendU32(&data_, max_line_size);
  for (size_t i = 0; i < kRasterTableEntries; ++i) {
    // Exactly 256 entries are written: a short table is filled up with zeros and surplus entries
    // are ignored. Entries wider than the format's size lose their high bytes.
    uint32_t entry = i < table.size() ? table[i] : 0;
    switch (kRasterTableEntrySize[format]) {
      case 1: data_.push_back(uint8_t(entry)); break;
      case 2: AppendU16(&data_, uint16_t(entry)); break;
      default: AppendU32(&data_, entry); break;
    }
  }
}

void RasterImageBuilder::Jump(float x, float y, float z) {
  AppendU32(&data_, kRasterJump);
  AppendF32(&data_, x);
  AppendF32(&data_, y);
  AppendF32(&data_, z);
}

void RasterImageBuilder::Line(float x, float y, float z, std::span<const uint8_t> pixels) {
  AppendU32(&data_, kRasterLine);
  AppendF32(&data_, x);
  AppendF32(&data_, y);
  AppendF32(&data_, z);
  // The count excludes the padding: 5 pixels store 5, and the 25-byte record is padded to 28 so
  // the next code starts on a word.
  AppendU32(&data_, uint32_t(pixels.size()));
  data_.insert(data_.end(), pixels.begin(), pixels.end());
  PadToWord(&data_);
}

// An empty prologue adds no section, but an empty job script still adds one holding just its NUL.
// With no prologue and "x=1", the script lies at 20, the directory at 24 and the package is 48
// bytes long; (48 - 24) / 16 gives the one entry.
Bytes ScriptPackage(std::string_view prologue, std::string_view job_script) {
  PackageBuilder builder;
  if (!prologue.empty()) builder.AddPrologueScript(prologue);
  builder.AddJobScript(job_script);
  return builder.Finish();
}

}  // namespace vantrel
