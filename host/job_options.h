// The options that `vantrel run` and `vantrel pack` share: what goes into the job package and
// the machine settings passed with it.
#ifndef VANTREL_HOST_JOB_OPTIONS_H_
#define VANTREL_HOST_JOB_OPTIONS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/machine_settings.h"
#include "formats/package_builder.h"
#include "host/command_line.h"
#include "artwork/dxf_vector_image.h"
#include "artwork/png_raster_image.h"

namespace vantrel {

struct ImageFile {
  uint32_t id;
  std::string path;  // raw:PATH takes the file's bytes as the section
  // How this image is converted and placed; absent: the JobOptions' own. The command line gives
  // each image the options given before the first image of its kind, then those that follow it.
  std::optional<RasterImageOptions> raster = std::nullopt;
  std::optional<VectorImageOptions> vector = std::nullopt;
};

struct JobOptions {
  std::string job;  // a package file, or a .lua job script
  std::optional<std::string> prologue;
  std::vector<std::string> fonts;  // font files, or names of installed Hershey fonts
  std::vector<ImageFile> vector_images, raster_images;
  // How PNG pictures and DXF drawings become image sections (their units_per_mm follows the
  // job's units when the package is built, which `units` must then name).
  RasterImageOptions raster;
  VectorImageOptions vector;
  // While artwork is imported: a stop asked for from elsewhere ends the import, refused; and,
  // for the tool's own commands, control signals are watched (host/import_signals.h).
  const std::atomic<bool>* cancel = nullptr;
  bool import_signals = false;

  // Job settings: a settings section is written only when one of these is given.
  std::optional<uint32_t> package_version;
  std::optional<uint32_t> mode;
  std::optional<uint32_t> units;
  std::optional<float> speed_override;  // user units per second
  bool no_end_signal = false;
  std::optional<std::array<float, 3>> park;

  MachineSettings machine = kDefaultMachineSettings;
};

// The package options (a heading each for job package and job settings) and, for run, the
// machine settings; pack refuses those, which are not part of a package.
void AddJobOptions(CommandLine* line, JobOptions* options, bool machine_settings);
// --cal-x and --cal-y alone, for the commands that read a stream file.
void AddCalibrationOptions(CommandLine* line, MachineSettings* machine);

// The package that the options describe: the job (a package file taken as it is, or a script),
// then the sections that options add, in option order. Sections added to a package file come
// after its own, so that a given prologue, job settings section or font table takes effect.
// Artwork (a PNG or DXF file, by content or by its name) is converted, or refused; only a raw:
// path is taken as section bytes. Converting needs `units`: a picture's size and a drawing's
// millimetres become numbers in the units the job plays them in, which a script may set only
// when it runs. Warnings (entity types left out, an image that marks nothing) go to standard
// error. Returns false with *error set when a file cannot be read or is not what it should be.
bool BuildJobPackage(const JobOptions& options, Bytes* package, std::string* error);

// The content of a font table block for font: a font file's bytes, or for a Hershey .jhf file (a
// path, or the bare name of an installed Hershey font) its name line and text. False with *error
// set when it cannot be read, or is not a font that the renderer can read.
bool ReadFont(const std::string& font, Bytes* content, std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_JOB_OPTIONS_H_
