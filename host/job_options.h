// The options that `vantrel run` and `vantrel pack` share: what goes into the job package and
// the machine settings passed with it.
#ifndef VANTREL_HOST_JOB_OPTIONS_H_
#define VANTREL_HOST_JOB_OPTIONS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/machine_settings.h"
#include "formats/package_builder.h"
#include "host/dxf_vector_image.h"
#include "host/png_raster_image.h"

namespace vantrel {

struct ImageFile {
  uint32_t id;
  std::string path;
};

struct JobOptions {
  std::string job;  // a package file, or a .lua job script
  std::optional<std::string> prologue;
  std::vector<std::string> fonts;  // font files, or names of installed Hershey fonts
  std::vector<ImageFile> vector_images, raster_images;
  // How PNG pictures and DXF drawings become image sections (their units_per_mm follows the
  // job's units when the package is built).
  RasterImageOptions raster;
  VectorImageOptions vector;

  // Job settings: a settings section is written only when one of these is given.
  std::optional<uint32_t> package_version;
  std::optional<uint32_t> mode;
  std::optional<uint32_t> units;
  std::optional<float> speed_override;  // user units per second
  bool no_end_signal = false;
  std::optional<std::array<float, 3>> park;

  MachineSettings machine{500.0f, 500.0f, 500.0f, 0.0f, 1, 0, 0};
};

// Takes the option at argv[*i] (and its value) into *options when it is one of the job options;
// returns false when it is not. *error is set, and true returned, for a job option whose value
// is wrong.
bool ParseJobOption(int argc, char** argv, int* i, JobOptions* options, std::string* error);

// Text for --help of run and pack.
extern const char kJobOptionsHelp[];

// The package that the options describe: the job (a package file taken as it is, or a script),
// then the sections that options add, in option order. Sections added to a package file come
// after its own, so that a given prologue, job settings section or font table takes effect.
// Returns false with *error set when a file cannot be read or is not what it should be.
bool BuildJobPackage(const JobOptions& options, Bytes* package, std::string* error);

// The content of a font table block for font: a font file's bytes, or for a Hershey .jhf file (a
// path, or the bare name of an installed Hershey font) its name line and text. False with *error
// set when it cannot be read.
bool ReadFont(const std::string& font, Bytes* content, std::string* error);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, Bytes* bytes);
bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_JOB_OPTIONS_H_
