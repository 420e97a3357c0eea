/*
 * Defines the options that describe a job and builds the job package from them. Parsing checks the
 * values and collects them in JobOptions without opening the files they name. BuildJobPackage then
 * reads the job, copies its sections when it is a package, and adds settings, prologue, fonts,
 * images and script through one PackageBuilder. Artwork is converted on the way by the library
 * that LoadArtwork gives, in units taken from the finished options. Build steps that fail return
 * false with the reason in *error; take functions return the reason as text.
 */
#include "host/job_options.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/core/job_context.h"
#include "formats/coding.h"
#include "formats/package_reader.h"
#include "glyphant/glyphant.h"
#include "formats/printable_text.h"
#include "host/import_signals.h"
#include "host/library_loader.h"
#include "host/tool_files.h"
#include "platform/settings.h"

namespace vantrel {
namespace {

// Bounds that keep option values finite and far from float overflow in the engine's arithmetic.
constexpr double kLargestCoordinate = 1e6;
constexpr double kLargestSpeed = 1e9;

// Takes the names in any case, or the number that the settings section stores: "MM" and "2" both
// give 2. *out is left alone when nothing matches.
bool ParseUnits(const std::string& text, uint32_t* out) {
  static const struct {
    const char* name;
    uint32_t units;
  } kNames[] = {{"bits", 0}, {"0", 0}, {"inches", 1}, {"inch", 1}, {"1", 1},
                {"mm", 2},   {"millimetres", 2}, {"millimeters", 2}, {"2", 2}};
  for (const auto& n : kNames) {
    if (strcasecmp(text.c_str(), n.name) == 0) {  // MM and Millimeters too
      *out = n.units;
      return true;
    }
  }
  return false;
}

// image arrives holding the placement options it starts from; this adds the id and the path. The
// first '=' splits, so "7=a=b.png" is image 7 from the file "a=b.png". A "raw:" prefix stays in
// the path until the image is read.
std::string TakeImage(const std::string& text, std::vector<ImageFile>* images, ImageFile image) {
  size_t equals = text.find('=');
  int64_t id;
  if (equals == std::string::npos || equals + 1 == text.size() ||
      !ParseWholeNumber(text.substr(0, equals), 0, UINT32_MAX, &id)) {
    return "expected ID=FILE";
  }
  image.id = uint32_t(id);
  image.path = text.substr(equals + 1);
  images->push_back(std::move(image));
  return "";
}

// The options that a placement option changes: those of the last image of its kind given so
// far, or before the first, the ones every image of the kind starts from.
RasterImageOptions* RasterOf(JobOptions* o) {
  // The dereference relies on --raster-image, which fills the raster member of each image it adds.
  // That member is a copy of o->raster, and o->raster stops changing once there is an image. A
  // second image therefore starts from the options given before the first, not from those of the
  // first. The pointer holds until the next image is added.
  return o->raster_images.empty() ? &o->raster : &*o->raster_images.back().raster;
}
// As RasterOf, relying on --vector-image to fill the vector member.
VectorImageOptions* VectorOf(JobOptions* o) {
  return o->vector_images.empty() ? &o->vector : &*o->vector_images.back().vector;
}

// Exactly three numbers with no space after the commas: in "1,2,3,4" the third part is "3,4",
// which ParseNumber refuses, as it does the leading space in "1, 2,3". A failure can leave *out
// partly written, so the callers here pass a local array.
bool ParsePoint(const std::string& text, std::array<float, 3>* out) {
  size_t first = text.find(','), second = text.find(',', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  std::string parts[3] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                          text.substr(second + 1)};
  for (int i = 0; i < 3; ++i) {
    double v;
    if (!ParseNumber(parts[i], -kLargestCoordinate, kLargestCoordinate, &v)) return false;
    (*out)[i] = float(v);
  }
  return true;
}

// Borrows ParsePoint by adding a third number: "4,5" is read as "4,5,0" and the 0 dropped. "1,2,3"
// becomes "1,2,3,0" and fails on its third part. *out changes only on success, which lets
// --raster-position pass the option itself.
bool ParsePair(const std::string& text, std::array<float, 2>* out) {
  std::array<float, 3> point;
  if (text.find(',') == std::string::npos || !ParsePoint(text + ",0", &point)) return false;
  *out = {point[0], point[1]};
  return true;
}

// A float option from low to high.
std::string TakeFloat(const std::string& value, double low, double high, float* out,
                      const char* expected) {
  // The range is checked as a double, before the cast rounds the value to float.
  double v;
  if (!ParseNumber(value, low, high, &v)) return expected;
  *out = float(v);
  return "";
}

// The cast to T does not check, so low and high must lie within what T holds. T may also be an
// optional, as for --package-version and --mode; it then holds a value even for 0, and HasSettings
// can tell "--mode 0" from no --mode.
template <typename T>
std::string TakeWhole(const std::string& value, int64_t low, int64_t high, T* out) {
  int64_t n;
  if (!ParseWholeNumber(value, low, high, &n)) {
    return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  }
  *out = T(n);
  return "";
}

using PackageOption = Option<JobOptions>;
// CommandLine keeps a reference to each entry it is given and calls take through it later, so
// these tables must outlive the parse; at namespace scope they do. The take functions are plain
// function pointers, so the lambdas cannot capture anything and reach the options through their
// second argument. File names are stored as given and read by BuildJobPackage.
const PackageOption kPackageOptions[] = {
    {"--prologue", nullptr, "FILE", false, "the prologue script, run before the job script",
     [](const std::string& v, JobOptions* o) {
       o->prologue = v;
       return std::string();
     }},
    {"--font", nullptr, "FILE|NAME", true,
     "a font for the job's font table (.ttf, .otf, or a Hershey .jhf;\n"
     "a bare NAME is an installed Hershey font, e.g. rowmans); repeatable",
     [](const std::string& v, JobOptions* o) {
       o->fonts.push_back(v);
       return std::string();
     }},
    {"--vector-image", nullptr, "ID=FILE", true,
     "a vector image section from a DXF drawing (needs --units),\n"
     "or raw section bytes from raw:FILE; repeatable",
     [](const std::string& v, JobOptions* o) {
       // Copies the vector defaults as they stand at this point of the command line.
       return TakeImage(v, &o->vector_images, ImageFile{0, "", std::nullopt, o->vector});
     }},
    {"--raster-image", nullptr, "ID=FILE", true,
     "a raster image section from a PNG picture (needs --units),\n"
     "or raw section bytes from raw:FILE; repeatable",
     [](const std::string& v, JobOptions* o) {
       return TakeImage(v, &o->raster_images, ImageFile{0, "", o->raster, std::nullopt});
     }},
};

// Every entry is repeatable because it may be given again for another image. Given twice for the
// same image, the later value replaces the earlier one.
const PackageOption kRasterOptions[] = {
    {"--raster-size", nullptr, "W,H", true,
     "the marked size in job units (default: 10 pixels per mm)",
     [](const std::string& v, JobOptions* o) {
       std::array<float, 2> size;
       // Tested after the cast to float: 1e-60 passes ParseNumber but becomes 0 and is refused
       // here.
       if (!ParsePair(v, &size) || !(size[0] > 0) || !(size[1] > 0)) {
         return std::string("expected W,H, both above 0 and at most 1e6");
       }
       RasterOf(o)->size = size;
       return std::string();
     }},
    {"--raster-resolution", nullptr, "D", true,
     "resample to D pixels per mm (default: the picture's pixels)",
     [](const std::string& v, JobOptions* o) {
       double d;
       if (!ParseNumber(v, 0, 1000, &d) || d == 0) {
         return std::string("expected 0 to 1000 pixels per mm");
       }
       RasterOf(o)->dots_per_mm = float(d);
       return std::string();
     }},
    {"--raster-format", nullptr, "F", true,
     "sample format 0 to 3 (default 1); 0 and 1 mark grey levels,\n"
     "2 and 3 mark a dot or not and are dithered",
     [](const std::string& v, JobOptions* o) { return TakeWhole(v, 0, 3, &RasterOf(o)->format); }},
    {"--raster-threshold", nullptr, nullptr, true,
     "formats 2 and 3: a plain threshold instead of dithering",
     [](const std::string&, JobOptions* o) {
       RasterOf(o)->threshold = true;
       return std::string();
     }},
    {"--raster-dot-time", nullptr, "US", true, "formats 2 and 3: the dwell of a dot (default 50)",
     [](const std::string& v, JobOptions* o) {
       return TakeWhole(v, 1, 65535, &RasterOf(o)->dot_time_us);
     }},
    {"--raster-position", nullptr, "X,Y", true,
     "where the picture's lower left corner goes, in job units\n(default 0,0)",
     [](const std::string& v, JobOptions* o) {
       if (!ParsePair(v, &RasterOf(o)->position)) {
         return std::string("expected X,Y, each from -1e6 to 1e6");
       }
       return std::string();
     }},
};

const PackageOption kDrawingOptions[] = {
    {"--dxf-tolerance", nullptr, "MM", true,
     "the largest chord error of flattened curves, as marked\n(default 0.003)",
     [](const std::string& v, JobOptions* o) {
       if (!ParseNumber(v, 1e-5, 10, &VectorOf(o)->tolerance_mm)) {
         return std::string("expected 0.00001 to 10 mm");
       }
       return std::string();
     }},
    {"--dxf-layers", nullptr, "A,B,...", true, "only the entities of these layers",
     [](const std::string& v, JobOptions* o) {
       // A new list replaces the old one, including one copied from the defaults.
       std::vector<std::string>& layers = VectorOf(o)->layers;
       layers.clear();
       // Empty names are dropped: "A,,B" gives A and B, and an empty value gives an empty list.
       // Without a further comma, min turns npos into the text's length, so the last name runs to
       // the end and the next start ends the loop.
       for (size_t start = 0; start <= v.size();) {
         size_t comma = std::min(v.find(',', start), v.size());
         if (comma > start) layers.push_back(v.substr(start, comma - start));
         start = comma + 1;
       }
       return std::string();
     }},
    {"--dxf-dot-time", nullptr, "US", true, "the dwell of a POINT (default 100)",
     [](const std::string& v, JobOptions* o) {
       return TakeWhole(v, 1, 65535, &VectorOf(o)->dot_time_us);
     }},
    {"--dxf-scale", nullptr, "F", true, "scale the drawing by F about its origin (default 1)",
     [](const std::string& v, JobOptions* o) {
       double scale;
       // ParseNumber allows its bounds, so 0 is excluded separately.
       if (!ParseNumber(v, 0, 1e6, &scale) || scale == 0) {
         return std::string("expected a scale above 0 and at most 1e6");
       }
       VectorOf(o)->scale = scale;
       // Scale and fit replace each other, so the later option wins. With "--dxf-fit 50,50
       // --vector-image 1=a.dxf --dxf-scale 2" image 1 is scaled by 2 and the fit it was copied
       // with is gone.
       VectorOf(o)->fit.reset();
       return std::string();
     }},
    {"--dxf-fit", nullptr, "W,H", true,
     "scale the drawing about its origin to the largest size whose\n"
     "extents fit W x H job units",
     [](const std::string& v, JobOptions* o) {
       std::array<float, 2> size;
       if (!ParsePair(v, &size) || !(size[0] > 0) || !(size[1] > 0)) {
         return std::string("expected W,H, both above 0 and at most 1e6");
       }
       VectorOf(o)->fit = std::array<double, 2>{size[0], size[1]};
       // Undoes an earlier --dxf-scale, as that option undoes a fit.
       VectorOf(o)->scale = 1;
       return std::string();
     }},
    {"--dxf-position", nullptr, "X,Y", true,
     "where the drawing's origin goes, in job units (default 0,0)",
     [](const std::string& v, JobOptions* o) {
       std::array<float, 2> at;
       if (!ParsePair(v, &at)) return std::string("expected X,Y, each from -1e6 to 1e6");
       VectorOf(o)->position = {at[0], at[1]};
       return std::string();
     }},
};

// Giving any of these makes HasSettings true, and with it BuildJobPackage adds a settings section
// in which those not given have their defaults.
const PackageOption kSettingsOptions[] = {
    {"--package-version", nullptr, "N", false, "package format version 0, 1 or 2 (default 2)",
     [](const std::string& v, JobOptions* o) {
       return TakeWhole(v, 0, kMaxPackageVersion, &o->package_version);
     }},
    {"--mode", nullptr, "N", false, "the mode flag (default 0)",
     [](const std::string& v, JobOptions* o) { return TakeWhole(v, 0, UINT32_MAX, &o->mode); }},
    {"--units", nullptr, "UNITS", false, "bits, inches or mm (default inches)",
     [](const std::string& v, JobOptions* o) {
       uint32_t units;
       if (!ParseUnits(v, &units)) return std::string("expected bits, inches or mm");
       o->units = units;
       return std::string();
     }},
    {"--speed-override", nullptr, "SPEED", false,
     "mark at SPEED user units per second (version 1 and 2)",
     [](const std::string& v, JobOptions* o) {
       double speed;
       if (!ParseNumber(v, 0, kLargestSpeed, &speed) || speed == 0) {
         return std::string("expected a speed above 0 and at most 1e9");
       }
       o->speed_override = float(speed);
       return std::string();
     }},
    {"--no-end-signal", nullptr, nullptr, false, "no final job signal (version 2)",
     [](const std::string&, JobOptions* o) {
       o->no_end_signal = true;
       return std::string();
     }},
    {"--park", nullptr, "X,Y,Z", false, "jump to this point at the end, in job units through the\n"
     "script transform in force then (version 2)",
     [](const std::string& v, JobOptions* o) {
       std::array<float, 3> point;
       if (!ParsePoint(v, &point)) return std::string("expected X,Y,Z, each from -1e6 to 1e6");
       o->park = point;
       return std::string();
     }},
};

using MachineOption = Option<MachineSettings>;
constexpr char kCalibration[] = "expected bits per millimetre from 1 to 65536";
// AddCalibrationOptions offers the first two entries by position, so --cal-x and --cal-y must stay
// at the front.
const MachineOption kMachineOptions[] = {
    {"--cal-x", nullptr, "BITS", false, "bits per millimetre on the x axis (default 500)",
     [](const std::string& v, MachineSettings* m) {
       return TakeFloat(v, 1, 65536, &m->BitsPerMmX, kCalibration);
     }},
    {"--cal-y", nullptr, "BITS", false, "bits per millimetre on the y axis (default 500)",
     [](const std::string& v, MachineSettings* m) {
       return TakeFloat(v, 1, 65536, &m->BitsPerMmY, kCalibration);
     }},
    {"--cal-z", nullptr, "BITS", false, "bits per millimetre on the z axis (default 500)",
     [](const std::string& v, MachineSettings* m) {
       return TakeFloat(v, 1, 65536, &m->BitsPerMmZ, kCalibration);
     }},
    {"--laser-clock", nullptr, "N", false, "the laser clock setting (default 1)",
     [](const std::string& v, MachineSettings* m) {
       return TakeWhole(v, 1, UINT16_MAX, &m->LaserClock);
     }},
    {"--motf-cal", nullptr, "F", false, "marking on the fly: calibration factor (default 0)",
     [](const std::string& v, MachineSettings* m) {
       return TakeFloat(v, -1e9, 1e9, &m->MotfCalFactor, "expected a number from -1e9 to 1e9");
     }},
    {"--motf-mode", nullptr, "N", false, "marking on the fly: mode (default 0)",
     [](const std::string& v, MachineSettings* m) {
       return TakeWhole(v, 0, UINT16_MAX, &m->MotfMode);
     }},
    {"--motf-direction", nullptr, "N", false, "marking on the fly: direction (default 0)",
     [](const std::string& v, MachineSettings* m) {
       return TakeWhole(v, INT16_MIN, INT16_MAX, &m->MotfDirection);
     }},
};

// A view into bytes, which must outlive it.
std::string_view AsText(const Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A script travels NUL-terminated: a NUL inside it would cut it short without a word.
bool IsScriptText(const std::string& path, const Bytes& bytes, std::string* error) {
  // The empty test comes first because data() of an empty vector may be null, which memchr must
  // not be given.
  if (bytes.empty() || std::memchr(bytes.data(), 0, bytes.size()) == nullptr) return true;
  *error = path + " holds a NUL byte, which would end the script there";
  return false;
}

// Tests whether the options were given, not their values: "--mode 0" counts.
bool HasSettings(const JobOptions& o) {
  return o.package_version || o.mode || o.units || o.speed_override || o.no_end_signal ||
         o.park;
}

// Machine settings are not counted, as they are not part of a package. When this is false,
// BuildJobPackage passes a package file through byte for byte.
bool AddsSections(const JobOptions& o) {
  return HasSettings(o) || o.prologue || !o.fonts.empty() || !o.vector_images.empty() ||
         !o.raster_images.empty();
}

// version is the one the package will be written with: "--park" on a copied version 1 package
// fails, but passes with "--package-version 2" beside it.
bool CheckSettings(const JobOptions& o, uint32_t version, std::string* error) {
  if (o.speed_override && version < 1) {
    *error = "--speed-override needs package version 1 or 2";
    return false;
  }
  if ((o.no_end_signal || o.park) && version < 2) {
    *error = "--no-end-signal and --park need package version 2";
    return false;
  }
  return true;
}

// The sections of the package file `bytes`, copied into *builder in directory order.
bool CopyPackage(const std::string& path, const Bytes& bytes, PackageBuilder* builder,
                 std::string* error) {
  // Open checks the package before any entry is used. The builder is filled as the loop goes, so
  // after a failure it holds part of the sections and must not be finished.
  PackageReader reader;
  std::string why;
  if (!reader.Open(bytes.data(), bytes.size(), &why)) {
    *error = path + " is not a valid job package: " + why;
    return false;
  }
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry = reader.Entry(i);
    if (entry.Type == kSectionFontTable) {
      // The table holds offsets into this package: its fonts are written afresh.
      std::vector<Bytes> fonts;
      for (const uint8_t* block : reader.FontBlocks(entry)) {
        // A block is a header whose first four bytes give the content's length, then the content.
        // AddFontTable takes contents without the header, as ReadFont makes them.
        const uint8_t* data = block + kFontBlockHeaderSize;
        fonts.emplace_back(data, data + DecodeFixed32(block));
      }
      builder->AddFontTable(fonts);
    } else if (entry.Type <= kSectionJobScript) {
      builder->AddSection(entry.Type, entry.Id, reader.Section(entry));
    } else if (uint64_t(entry.Offset) + entry.Length <= bytes.size()) {
      // A type beyond those known here is copied as raw bytes, so its bounds are checked in this
      // function. The sum is taken in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and
      // seem to fit.
      builder->AddSection(entry.Type, entry.Id,
                          std::span<const uint8_t>(bytes.data() + entry.Offset, entry.Length));
    } else {
      *error = path + ": entry " + std::to_string(i + 1) + " (type " +
               std::to_string(entry.Type) + ") lies outside the package";
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// Job units in one millimetre, in the units the job starts with.
double UnitsPerMm(const JobOptions& o) {
  // For 10 mm of artwork this gives 10 units in mm, about 0.394 in inches and, at 500 bits per
  // millimetre, 5000 in bits. Bits use the x calibration for both axes.
  switch (o.units.value_or(kUnitsInches)) {
    case kUnitsMillimetres: return 1.0;
    case kUnitsBits: return o.machine.BitsPerMmX;
    default: return 1.0 / 25.4;
  }
}

void Warn(const std::string& text) { std::fprintf(stderr, "vantrel: warning: %s\n", text.c_str()); }

// Raw section bytes, taken as they are (the job checks them when it plays them).
bool ReadRawImage(const std::string& path, Bytes* section, std::string* error) {
  if (!ReadInputFile(path, "the image", section, error)) return false;
  // An empty section is allowed, with a warning.
  if (section->empty()) Warn(PrintableText(path) + ": an empty section marks nothing");
  return true;
}

// Artwork is converted into the job's units, which the options must name.
bool CheckArtworkUnits(const JobOptions& o, const std::string& path, std::string* error) {
  // Tests whether --units was given, so the inches that UnitsPerMm falls back on are not used for
  // artwork unasked.
  if (o.units) return true;
  *error = path + ": give --units (mm, inches or bits), the units the job is in when it plays "
           "the image: the image is converted into them, and a script's setunits() is not "
           "known before it runs";
  return false;
}

// Produces the section for one --raster-image. The kind of file is judged by its content; the
// extension only chooses the wording of the error.
bool ReadRasterImage(const ImageFile& image, const JobOptions& o, Bytes* section,
                     std::string* error) {
  // Raw bytes need neither --units nor the artwork library, so a job with raw images alone builds
  // without loading it.
  if (image.path.starts_with("raw:")) {
    return ReadRawImage(image.path.substr(4), section, error);
  }
  const std::string& path = image.path;
  Bytes bytes;
  if (!ReadInputFile(path, "the image", &bytes, error)) return false;
  const ArtworkEntry* artwork = LoadArtwork(error);
  if (artwork == nullptr) return false;
  if (!artwork->is_png(bytes)) {
    *error = path + (HasExtension(path, ".png")
                         ? ": not a PNG picture (it lacks the PNG signature)"
                         : ": not a PNG picture; give raw:" + path + " for raw section bytes");
    return false;
  }
  if (!CheckArtworkUnits(o, path, error)) return false;
  GreyImage picture;
  // The image's own copy of the options, or the common ones for an ImageFile that was made
  // without.
  RasterImageOptions options = image.raster.value_or(o.raster);
  // Set here and not while parsing, because --units may come after the --raster-image on the
  // command line.
  options.units_per_mm = float(UnitsPerMm(o));
  if (!artwork->decode_png_grey(bytes, &picture, error) ||
      !artwork->build_raster_image(picture, options, section, error)) {
    *error = path + ": " + *error;
    return false;
  }
  if (artwork->marks_nothing(picture, options)) Warn(path + ": the picture is white; it marks nothing");
  return true;
}

// Follows the same steps as ReadRasterImage, but also passes the cancel flag on and reports the
// entities that were not converted.
bool ReadVectorImage(const ImageFile& image, const JobOptions& o, Bytes* section,
                     std::string* error) {
  if (image.path.starts_with("raw:")) {
    return ReadRawImage(image.path.substr(4), section, error);
  }
  const std::string& path = image.path;
  Bytes bytes;
  if (!ReadInputFile(path, "the image", &bytes, error)) return false;
  const ArtworkEntry* artwork = LoadArtwork(error);
  if (artwork == nullptr) return false;
  switch (artwork->dxf_kind_of(bytes)) {
    case DxfKind::kAscii: break;
    case DxfKind::kBinary:
      *error = path + ": a binary DXF file, which is not read; save the drawing as ASCII DXF "
               "(any version from R12 to 2018)";
      return false;
    case DxfKind::kNone:
      *error = path + (HasExtension(path, ".dxf")
                           ? ": not a DXF drawing (its first group is not 0 SECTION)"
                           : ": not a DXF drawing; give raw:" + path + " for raw section bytes");
      return false;
  }
  if (!CheckArtworkUnits(o, path, error)) return false;
  Drawing drawing;
  VectorImageOptions options = image.vector.value_or(o.vector);
  options.units_per_mm = UnitsPerMm(o);
  // Lets the import stop while it reads the drawing; AddImages points this at its own flag when it
  // watches the signals.
  options.cancel = o.cancel;
  // The result is kept rather than tested at once, so that the warning about left-out entities
  // appears even when the reading fails.
  bool read = artwork->read_drawing(bytes, options, &drawing, error);
  if (!drawing.left_out.empty()) {
    std::string list;
    // Builds a list such as "3 IMAGE, 1 TEXT". The type names come from the drawing, so they pass
    // through PrintableText before they reach the terminal.
    for (const auto& [type, count] : drawing.left_out) {
      list += (list.empty() ? "" : ", ") + std::to_string(count) + " " + PrintableText(type, 40);
    }
    Warn(path + ": left out " + list + " (not convertible to marks)");
  }
  if (!read || !artwork->build_vector_image(drawing, options, section, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// The image sections, converted or raw, in option order. A stop of the import (the tool's
// first Ctrl-C, or *o.cancel) refuses the package.
bool AddImages(const JobOptions& o, PackageBuilder* builder, std::string* error) {
  // Without images no signal watch is started.
  if (o.vector_images.empty() && o.raster_images.empty()) return true;
  // Declared before signals so that it is destroyed after it: the watching thread writes to stop
  // until the destructor of ImportSignals has joined it.
  std::atomic<bool> stop{false};
  // A copy, because o is const and its cancel flag may have to be replaced.
  JobOptions watched = o;
  std::optional<ImportSignals> signals;
  if (o.import_signals) {
    signals.emplace(&stop);
    watched.cancel = &stop;
  }
  // Vector images go in before raster images, however the two kinds were mixed on the command
  // line; within a kind the given order is kept.
  for (const ImageFile& image : o.vector_images) {
    Bytes section;
    if (!ReadVectorImage(image, watched, &section, error)) return false;
    builder->AddSection(kSectionVectorImage, image.id, section);
  }
  for (const ImageFile& image : o.raster_images) {
    Bytes section;
    if (!ReadRasterImage(image, watched, &section, error)) return false;
    builder->AddSection(kSectionRasterImage, image.id, section);
  }
  return true;
}

}  // namespace

// A file that the renderer cannot read is refused here rather than when the job asks for it.
bool ReadFont(const std::string& font, Bytes* content, std::string* error) {
  std::string path = font;
  std::error_code ec;
  // A file of that name wins; otherwise a name without '/' is looked up in the font folder, where
  // by default "rowmans" becomes /usr/share/hershey-fonts/rowmans.jhf. "-" is left for
  // ReadInputFile. The error_code form keeps exists from throwing.
  if (!std::filesystem::exists(path, ec) && font.find('/') == std::string::npos &&
      font != "-") {
    std::string folder = GetSetting("HERSHEY_FONT_DIR", "/usr/share/hershey-fonts");
    path = folder + "/" + font + (HasExtension(font, ".jhf") ? "" : ".jhf");
  }
  Bytes bytes;
  if (!ReadInputFile(path, "the font", &bytes, error)) return false;
  content->clear();
  // Tests path, not font, as a bare name got its extension just above. The content of a .jhf font
  // starts with a line made of the tag and the file's stem, "rowmans" for rowmans.jhf, followed by
  // the file's bytes.
  if (HasExtension(path, ".jhf")) {
    std::string head = GLYPHANT_HERSHEY_TAG + std::filesystem::path(path).stem().string() + "\n";
    content->assign(head.begin(), head.end());
  }
  content->insert(content->end(), bytes.begin(), bytes.end());
  // A temporary block, length first and then content, in the form the renderer reads. It serves
  // only the check below; the caller gets the content without the length.
  Bytes block(4);
  EncodeFixed32(block.data(), uint32_t(content->size()));
  block.insert(block.end(), content->begin(), content->end());
  // Only the sign of the result matters here, so the callback ignores the names.
  if (ListFontNames(block.data(), [](const char*, void*) {}, nullptr) < 0) {
    *error = font + ": not a font the renderer can read";
    return false;
  }
  return true;
}

void AddCalibrationOptions(CommandLine* line, MachineSettings* machine) {
  line->Add<MachineSettings>("Calibration", std::span(kMachineOptions, 2), machine);
}

// The entries keep the options pointer, so *options must live until the parse is over. The order
// of the calls is the order of the groups in the help.
void AddJobOptions(CommandLine* line, JobOptions* options, bool machine_settings) {
  line->Add<JobOptions>("Job package", kPackageOptions, options);
  line->Add<JobOptions>(
      "PNG pictures (dark is marked; each option applies to the --raster-image it follows,\n"
      "or given before the first, to every one)",
      kRasterOptions, options);
  line->Add<JobOptions>("DXF drawings (in the drawing's $INSUNITS, millimetres when it has none;\n"
                        "each option applies to the --vector-image it follows, or given before\n"
                        "the first, to every one)",
                        kDrawingOptions, options);
  line->Add<JobOptions>("Job settings (a settings section is written only when one is given)",
                        kSettingsOptions, options);
  if (machine_settings) {
    line->Add<MachineSettings>("Machine settings", kMachineOptions, &options->machine);
  } else {
    // Registering the names as refused makes them fail with this reason instead of as unknown
    // options.
    line->Refuse<MachineSettings>(kMachineOptions,
                                  "machine settings are not part of a package; give them to "
                                  "vantrel run");
  }
}

// Takes one of two ways: a package file to which nothing is added is checked and handed on
// unchanged, while anything else is assembled by a PackageBuilder. *package is assigned only at
// the end of either way, so a failure leaves it as it was.
bool BuildJobPackage(const JobOptions& o, Bytes* package, std::string* error) {
  Bytes job;
  if (!ReadInputFile(o.job, "", &job, error)) return false;
  // Standard input has no name to tell: a package is known by its signature.
  bool package_file = PackageReader::IsPackageFile(job.data(), job.size());
  // A named file is a script by its extension alone, whatever its bytes; standard input is a
  // script unless it carries the package signature.
  bool script = o.job == "-" ? !package_file : HasExtension(o.job, ".lua");
  if (!script && !package_file) {
    *error = o.job + " is neither a job package nor a .lua job script";
    return false;
  }
  if (!script && !AddsSections(o)) {
    // Checked as the engine will check it, so that a bad file is a file error.
    PackageReader reader;
    std::string why;
    if (!reader.Open(job.data(), job.size(), &why)) {
      *error = o.job + " is not a valid job package: " + why;
      return false;
    }
    *package = std::move(job);
    return true;
  }

  PackageBuilder builder;
  if (!script) {
    // The version field is read before CopyPackage has the reader check the file, so the length
    // must be tested first.
    if (job.size() < kPackageMinimumLength) {
      *error = o.job + ": shorter than a package header";
      return false;
    }
    // A copied package keeps its version unless --package-version replaces it below.
    builder.SetVersion(DecodeFixed32(job.data() + kPackageVersionOffset));
    if (!CopyPackage(o.job, job, &builder, error)) return false;
  }
  // Must come before CheckSettings, which judges the options by the builder's version.
  if (o.package_version) builder.SetVersion(*o.package_version);
  if (HasSettings(o)) {
    if (!CheckSettings(o, builder.Version(), error)) return false;
    JobSettings settings;
    settings.ModeFlag = o.mode.value_or(0);
    // 1 is inches, the same default that UnitsPerMm uses.
    settings.Units = o.units.value_or(1);
    settings.SpeedOverride = o.speed_override.has_value();
    settings.OverrideSpeed = o.speed_override.value_or(0.0f);
    settings.EndSignal = !o.no_end_signal;
    settings.Park = o.park.has_value();
    if (o.park) {
      settings.ParkX = (*o.park)[0];
      settings.ParkY = (*o.park)[1];
      settings.ParkZ = (*o.park)[2];
    }
    builder.AddJobSettings(settings);
  }
  if (o.prologue) {
    Bytes text;
    if (!ReadInputFile(*o.prologue, "the prologue", &text, error)) return false;
    if (!IsScriptText(*o.prologue, text, error)) return false;
    builder.AddPrologueScript(AsText(text));
  }
  // All fonts go into one table, in the order given.
  if (!o.fonts.empty()) {
    std::vector<Bytes> fonts;
    for (const std::string& font : o.fonts) {
      fonts.emplace_back();
      if (!ReadFont(font, &fonts.back(), error)) return false;
    }
    builder.AddFontTable(fonts);
  }
  if (!AddImages(o, &builder, error)) return false;
  if (script) {
    // The text of a script job is checked and added last, after everything that the options add.
    if (!IsScriptText(o.job, job, error)) return false;
    builder.AddJobScript(AsText(job));
  }
  *package = builder.Finish();
  return true;
}

}  // namespace vantrel
