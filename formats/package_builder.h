// Writers of job packages and of the vector and raster image sections they carry (layouts in
// package_format.h). The host tool builds its packages with these; tests build theirs the same
// way, so that what is run is what the reader accepts.
#ifndef VANTREL_FORMATS_PACKAGE_BUILDER_H_
#define VANTREL_FORMATS_PACKAGE_BUILDER_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/package_format.h"
#include "formats/package_reader.h"

namespace vantrel {

using Bytes = std::vector<uint8_t>;

// Collects sections and writes a package: the header (magic, version), the sections in the order
// added, each starting on a 4-byte boundary, the directory in the same order, then the trailer
// with the directory offset. Sections are copied when added.
class PackageBuilder {
 public:
  explicit PackageBuilder(uint32_t version = kMaxPackageVersion) : version_(version) {}

  // The version word; also decides which job settings words AddJobSettings writes (any version
  // above 2 writes the words of version 2).
  void SetVersion(uint32_t version) { version_ = version; }
  uint32_t Version() const { return version_; }

  // Writes the words of the builder's version: 2 for version 0, 4 for version 1, 9 for 2.
  // Fields the version lacks are not written. Call after SetVersion.
  void AddJobSettings(const JobSettings& settings);
  // Script texts are written with their terminating NUL.
  void AddPrologueScript(std::string_view text);
  void AddJobScript(std::string_view text);
  // One font table section whose blocks (a byte count, then the font file) follow it.
  void AddFontTable(const std::vector<Bytes>& font_files);
  void AddVectorImage(uint32_t id, std::span<const uint8_t> section);
  void AddRasterImage(uint32_t id, std::span<const uint8_t> section);
  // Any section, written as given; for types the runtime ignores and for tests.
  void AddSection(uint32_t type, uint32_t id, std::span<const uint8_t> section);

  // The package, ready to be run or written to a file.
  Bytes Finish() const;

 private:
  struct Pending {
    uint32_t Type;
    uint32_t Id;
    Bytes Data;
    // Font tables hold offsets into the package, known only when Finish() places the section.
    bool IsFontTable;
    std::vector<Bytes> Fonts;
  };

  uint32_t version_;
  std::vector<Pending> sections_;
};

// A vector image section, record by record. Positions are user units; speeds are either a
// hardware pair (interval, step) or, with a zero interval, a speed in user units per second.
class VectorImageBuilder {
 public:
  void Jump(float x, float y, float z);
  void Mark(float x, float y, float z);
  void JumpDelay(int16_t delay);
  void MarkDelay(int16_t delay);
  void PolygonDelay(int16_t delay);
  void VariablePolygonDelay(bool on);
  void JumpSpeedPair(uint16_t interval, uint16_t step);
  void JumpSpeed(float units_per_second);
  void MarkSpeedPair(uint16_t interval, uint16_t step);
  void MarkSpeed(float units_per_second);
  void LaserOffDelay(uint16_t delay);
  void LaserOnDelay(uint32_t delay);
  void Dwell(int32_t duration);
  void PipelineDelay(uint16_t delay);
  void LaserPower(uint16_t power);
  void LaserPulse(uint16_t channel, float kilohertz, float duty_percent);
  void DigitalOut(uint32_t output, uint32_t value);
  void Wobble(float thickness, float overlap_percent);
  void WobbleEnabled(bool on);
  // A bare word, for codes the players skip.
  void Word(uint32_t word);

  const Bytes& Data() const { return data_; }

 private:
  void Move(uint32_t code, float x, float y, float z);
  void Half(uint32_t code, uint16_t value);
  void Full(uint32_t code, uint32_t value);
  void Speed(uint32_t code, uint16_t interval, uint16_t step_or_zero, float speed);

  Bytes data_;
};

// A raster image section: a header first, then for every line a jump to its start and the line.
class RasterImageBuilder {
 public:
  // `format` is the sample format 0 to 3 (put in bits 14-15 of the mode word, whose other bits
  // are `mode_bits`); `table` holds 256 entries, each written in the format's entry size.
  void Header(unsigned format, uint16_t mode_bits, uint32_t max_line_size,
              std::span<const uint32_t> table);
  void Jump(float x, float y, float z);
  // The line to (x, y, z) with one table index per pixel; padded to 4 bytes.
  void Line(float x, float y, float z, std::span<const uint8_t> pixels);

  const Bytes& Data() const { return data_; }

 private:
  Bytes data_;
};

// Little-endian writers shared by the builders and by tests that make bytes by hand.
void AppendU16(Bytes* out, uint16_t value);
void AppendU32(Bytes* out, uint32_t value);
void AppendF32(Bytes* out, float value);

// The package of a prologue (none when empty) and a job script, and nothing else: what a test
// or a host that runs bare scripts hands the runtime.
Bytes ScriptPackage(std::string_view prologue, std::string_view job_script);

}  // namespace vantrel

#endif  // VANTREL_FORMATS_PACKAGE_BUILDER_H_
