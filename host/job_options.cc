#include "host/job_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/job_context.h"
#include "formats/coding.h"
#include "formats/package_reader.h"
#include "glyphant/glyphant.h"
#include "platform/settings.h"

namespace vantrel {

const char kJobOptionsHelp[] =
    "Job package:\n"
    "  --prologue FILE          the prologue script, run before the job script\n"
    "  --font FILE|NAME         a font for the job's font table (.ttf, .otf, or a Hershey .jhf;\n"
    "                           a bare NAME is an installed Hershey font, e.g. rowmans);\n"
    "                           repeatable\n"
    "  --vector-image ID=FILE   a vector image section from a DXF drawing, or raw section bytes\n"
    "                           (any other file, or raw:FILE); repeatable\n"
    "  --raster-image ID=FILE   a raster image section from a PNG picture, or raw section bytes\n"
    "                           (any other file, or raw:FILE); repeatable\n"
    "PNG pictures (dark is marked; the lower left corner at 0,0 of the job's coordinates):\n"
    "  --raster-size W,H        the marked size in job units (default: 10 pixels per mm)\n"
    "  --raster-resolution D    resample to D pixels per mm (default: the picture's pixels)\n"
    "  --raster-format F        sample format 0 to 3 (default 1); 0 and 1 mark grey levels,\n"
    "                           2 and 3 mark a dot or not and are dithered\n"
    "  --raster-threshold       formats 2 and 3: a plain threshold instead of dithering\n"
    "  --raster-dot-time US     formats 2 and 3: the dwell of a dot (default 50)\n"
    "DXF drawings (in the drawing's $INSUNITS, millimetres when it has none):\n"
    "  --dxf-tolerance MM       the largest chord error of flattened curves (default 0.003)\n"
    "  --dxf-layers A,B,...     only the entities of these layers\n"
    "  --dxf-dot-time US        the dwell of a POINT (default 100)\n"
    "Job settings (a settings section is written only when one of these is given):\n"
    "  --package-version N      package format version 0, 1 or 2 (default 2)\n"
    "  --mode N                 the mode flag (default 0)\n"
    "  --units UNITS            bits, inches or mm (default inches)\n"
    "  --speed-override SPEED   mark at SPEED user units per second (version 1 and 2)\n"
    "  --no-end-signal          no final job signal (version 2)\n"
    "  --park X,Y,Z             jump to this point at the end, in job units through the\n"
    "                           script transform in force then (version 2)\n"
    "Machine settings:\n"
    "  --cal-x, --cal-y, --cal-z BITS   bits per millimetre on each axis (default 500)\n"
    "  --laser-clock N          the laser clock setting (default 1)\n"
    "  --motf-cal F, --motf-mode N, --motf-direction N\n"
    "                           marking on the fly settings (default 0)\n";

namespace {

bool ParseFloat(const std::string& text, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || errno == ERANGE) return false;
  *out = float(value);
  return true;
}

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0' || errno == ERANGE || value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseUnits(const std::string& text, uint32_t* out) {
  static const struct {
    const char* name;
    uint32_t units;
  } kNames[] = {{"bits", 0}, {"0", 0}, {"inches", 1}, {"inch", 1}, {"1", 1},
                {"mm", 2},   {"millimetres", 2}, {"millimeters", 2}, {"2", 2}};
  for (const auto& n : kNames) {
    if (text == n.name) {
      *out = n.units;
      return true;
    }
  }
  return false;
}

bool ParseImage(const std::string& text, ImageFile* out) {
  size_t equals = text.find('=');
  int64_t id;
  if (equals == std::string::npos || equals + 1 == text.size() ||
      !ParseInteger(text.substr(0, equals), 0, UINT32_MAX, &id)) {
    return false;
  }
  *out = ImageFile{uint32_t(id), text.substr(equals + 1)};
  return true;
}

bool ParsePoint(const std::string& text, std::array<float, 3>* out) {
  size_t first = text.find(','), second = text.find(',', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  return ParseFloat(text.substr(0, first), &(*out)[0]) &&
         ParseFloat(text.substr(first + 1, second - first - 1), &(*out)[1]) &&
         ParseFloat(text.substr(second + 1), &(*out)[2]);
}

bool EndsWith(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) {
      return false;
    }
  }
  return true;
}


std::string_view AsText(const Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A script travels NUL-terminated: a NUL inside it would cut it short without a word.
bool IsScriptText(const std::string& path, const Bytes& bytes, std::string* error) {
  if (bytes.empty() || std::memchr(bytes.data(), 0, bytes.size()) == nullptr) return true;
  *error = path + " holds a NUL byte, which would end the script there";
  return false;
}

bool HasSettings(const JobOptions& o) {
  return o.package_version || o.mode || o.units || o.speed_override || o.no_end_signal ||
         o.park;
}

bool AddsSections(const JobOptions& o) {
  return HasSettings(o) || o.prologue || !o.fonts.empty() || !o.vector_images.empty() ||
         !o.raster_images.empty();
}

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
  PackageReader reader;
  std::string why;
  if (!reader.Open(bytes.data(), bytes.size(), &why)) {
    *error = path + ": " + why;
    return false;
  }
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry = reader.Entry(i);
    if (entry.Type == kSectionFontTable) {
      // The table holds offsets into this package: its fonts are written afresh.
      std::vector<Bytes> fonts;
      for (const uint8_t* block : reader.FontBlocks(entry)) {
        const uint8_t* data = block + kFontBlockHeaderSize;
        fonts.emplace_back(data, data + DecodeFixed32(block));
      }
      builder->AddFontTable(fonts);
    } else if (entry.Type <= kSectionJobScript) {
      builder->AddSection(entry.Type, entry.Id, reader.Section(entry));
    } else if (uint64_t(entry.Offset) + entry.Length <= bytes.size()) {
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
  switch (o.units.value_or(kUnitsInches)) {
    case kUnitsMillimetres: return 1.0;
    case kUnitsBits: return o.machine.BitsPerMmX;
    default: return 1.0 / 25.4;
  }
}

// An image file's bytes, and whether they are to be taken as they are (a raw: prefix).
bool ReadImageFile(const std::string& given, Bytes* bytes, bool* raw, std::string* error) {
  *raw = given.starts_with("raw:");
  std::string path = *raw ? given.substr(4) : given;
  if (!ReadFile(path, bytes)) {
    *error = "cannot read the image " + path;
    return false;
  }
  return true;
}

bool ReadRasterImage(const std::string& path, const JobOptions& o, Bytes* section,
                     std::string* error) {
  bool raw;
  Bytes bytes;
  if (!ReadImageFile(path, &bytes, &raw, error)) return false;
  if (raw || !IsPng(bytes)) {
    *section = std::move(bytes);
    return true;
  }
  GreyImage picture;
  RasterImageOptions options = o.raster;
  options.units_per_mm = float(UnitsPerMm(o));
  if (!DecodePngGrey(bytes, &picture, error) || !BuildRasterImage(picture, options, section, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool ReadVectorImage(const std::string& path, const JobOptions& o, Bytes* section,
                     std::string* error) {
  bool raw;
  Bytes bytes;
  if (!ReadImageFile(path, &bytes, &raw, error)) return false;
  if (raw || !IsDxf(bytes)) {
    *section = std::move(bytes);
    return true;
  }
  Drawing drawing;
  VectorImageOptions options = o.vector;
  options.units_per_mm = UnitsPerMm(o);
  bool read = ReadDrawing(bytes, options, &drawing, error);
  if (!drawing.left_out.empty()) {
    std::string list;
    for (const auto& [type, count] : drawing.left_out) {
      list += (list.empty() ? "" : ", ") + std::to_string(count) + " " + type;
    }
    std::fprintf(stderr, "vantrel: warning: %s: left out %s (not convertible to marks)\n",
                 path.c_str(), list.c_str());
  }
  if (!read || !BuildVectorImage(drawing, options, section, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace

bool ReadFont(const std::string& font, Bytes* content, std::string* error) {
  std::string path = font;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && font.find('/') == std::string::npos) {
    std::string folder = GetSetting("HERSHEY_FONT_DIR", "/usr/share/hershey-fonts");
    path = folder + "/" + font + (EndsWith(font, ".jhf") ? "" : ".jhf");
  }
  Bytes bytes;
  if (!ReadFile(path, &bytes)) {
    *error = "cannot read the font " + font;
    return false;
  }
  if (!EndsWith(path, ".jhf")) {
    *content = std::move(bytes);
    return true;
  }
  std::string name = std::filesystem::path(path).stem().string();
  std::string head = GLYPHANT_HERSHEY_TAG + name + "\n";
  content->assign(head.begin(), head.end());
  content->insert(content->end(), bytes.begin(), bytes.end());
  return true;
}

bool ReadFile(const std::string& path, Bytes* bytes) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (out) out.close();
  if (!out) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ParseJobOption(int argc, char** argv, int* i, JobOptions* o, std::string* error) {
  std::string arg = argv[*i];
  std::string value;
  bool inline_value = false;
  if (size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
    value = arg.substr(equals + 1);
    arg = arg.substr(0, equals);
    inline_value = true;
  }
  static const char* const kFlags[] = {"--no-end-signal", "--raster-threshold"};
  static const char* const kValued[] = {
      "--prologue",  "--font",   "--vector-image",   "--raster-image", "--package-version",
      "--mode",      "--units",  "--speed-override", "--park",         "--cal-x",
      "--cal-y",     "--cal-z",  "--laser-clock",    "--motf-cal",     "--motf-mode",
      "--motf-direction", "--raster-size", "--raster-resolution", "--raster-format",
      "--raster-dot-time", "--dxf-tolerance", "--dxf-layers", "--dxf-dot-time"};
  bool known = false, valued = false;
  for (const char* f : kFlags) known |= arg == f;
  for (const char* v : kValued) {
    if (arg == v) known = valued = true;
  }
  if (!known) return false;
  if (valued && !inline_value) {
    if (*i + 1 >= argc) {
      *error = arg + " needs a value";
      return true;
    }
    value = argv[++*i];
  }
  auto bad = [&](const char* what) {
    *error = "bad value for " + arg + ": '" + value + "' (" + what + ")";
    return true;
  };
  int64_t n;
  float f;
  if (arg == "--no-end-signal") {
    o->no_end_signal = true;
  } else if (arg == "--raster-threshold") {
    o->raster.threshold = true;
  } else if (arg == "--raster-size") {
    std::array<float, 3> size;
    if (!ParsePoint(value + ",0", &size) || !(size[0] > 0) || !(size[1] > 0)) {
      return bad("expected W,H, both above 0");
    }
    o->raster.size = std::array<float, 2>{size[0], size[1]};
  } else if (arg == "--raster-resolution") {
    if (!ParseFloat(value, &f) || !(f > 0) || f > 1000) return bad("expected 0 to 1000 pixels per mm");
    o->raster.dots_per_mm = f;
  } else if (arg == "--raster-format") {
    if (!ParseInteger(value, 0, 3, &n)) return bad("expected 0, 1, 2 or 3");
    o->raster.format = unsigned(n);
  } else if (arg == "--raster-dot-time" || arg == "--dxf-dot-time") {
    if (!ParseInteger(value, 1, 65535, &n)) return bad("expected 1 to 65535 microseconds");
    (arg == "--raster-dot-time" ? o->raster.dot_time_us : o->vector.dot_time_us) = uint32_t(n);
  } else if (arg == "--dxf-tolerance") {
    if (!ParseFloat(value, &f) || !(f >= 1e-5f) || f > 10) return bad("expected 0.00001 to 10 mm");
    o->vector.tolerance_mm = f;
  } else if (arg == "--dxf-layers") {
    o->vector.layers.clear();
    for (size_t start = 0; start <= value.size();) {
      size_t comma = std::min(value.find(',', start), value.size());
      if (comma > start) o->vector.layers.push_back(value.substr(start, comma - start));
      start = comma + 1;
    }
  } else if (arg == "--prologue") {
    o->prologue = value;
  } else if (arg == "--font") {
    o->fonts.push_back(value);
  } else if (arg == "--vector-image" || arg == "--raster-image") {
    ImageFile image;
    if (!ParseImage(value, &image)) return bad("expected ID=FILE");
    (arg == "--vector-image" ? o->vector_images : o->raster_images).push_back(image);
  } else if (arg == "--package-version") {
    if (!ParseInteger(value, 0, kMaxPackageVersion, &n)) return bad("expected 0, 1 or 2");
    o->package_version = uint32_t(n);
  } else if (arg == "--mode") {
    if (!ParseInteger(value, 0, UINT32_MAX, &n)) return bad("expected a whole number");
    o->mode = uint32_t(n);
  } else if (arg == "--units") {
    uint32_t units;
    if (!ParseUnits(value, &units)) return bad("expected bits, inches or mm");
    o->units = units;
  } else if (arg == "--speed-override") {
    if (!ParseFloat(value, &f)) return bad("expected a number");
    o->speed_override = f;
  } else if (arg == "--park") {
    std::array<float, 3> point;
    if (!ParsePoint(value, &point)) return bad("expected X,Y,Z");
    o->park = point;
  } else if (arg == "--laser-clock" || arg == "--motf-mode") {
    if (!ParseInteger(value, 0, UINT16_MAX, &n)) return bad("expected 0 to 65535");
    (arg == "--laser-clock" ? o->machine.LaserClock : o->machine.MotfMode) = uint16_t(n);
  } else if (arg == "--motf-direction") {
    if (!ParseInteger(value, INT16_MIN, INT16_MAX, &n)) return bad("expected -32768 to 32767");
    o->machine.MotfDirection = int16_t(n);
  } else {
    if (!ParseFloat(value, &f)) return bad("expected a number");
    if (arg == "--cal-x") o->machine.BitsPerMmX = f;
    if (arg == "--cal-y") o->machine.BitsPerMmY = f;
    if (arg == "--cal-z") o->machine.BitsPerMmZ = f;
    if (arg == "--motf-cal") o->machine.MotfCalFactor = f;
  }
  return true;
}

bool BuildJobPackage(const JobOptions& o, Bytes* package, std::string* error) {
  Bytes job;
  if (!ReadFile(o.job, &job)) {
    *error = "cannot read " + o.job;
    return false;
  }
  bool script = EndsWith(o.job, ".lua");
  if (!script && !PackageReader::IsPackageFile(job.data(), job.size())) {
    *error = o.job + " is neither a job package nor a .lua job script";
    return false;
  }
  if (!script && !AddsSections(o)) {
    *package = std::move(job);
    return true;
  }

  PackageBuilder builder;
  if (!script) {
    if (job.size() < kPackageMinimumLength) {
      *error = o.job + ": shorter than a package header";
      return false;
    }
    builder.SetVersion(DecodeFixed32(job.data() + kPackageVersionOffset));
    if (!CopyPackage(o.job, job, &builder, error)) return false;
  }
  if (o.package_version) builder.SetVersion(*o.package_version);
  if (HasSettings(o)) {
    if (!CheckSettings(o, builder.Version(), error)) return false;
    JobSettings settings;
    settings.ModeFlag = o.mode.value_or(0);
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
    if (!ReadFile(*o.prologue, &text)) {
      *error = "cannot read the prologue " + *o.prologue;
      return false;
    }
    if (!IsScriptText(*o.prologue, text, error)) return false;
    builder.AddPrologueScript(AsText(text));
  }
  if (!o.fonts.empty()) {
    std::vector<Bytes> fonts;
    for (const std::string& font : o.fonts) {
      fonts.emplace_back();
      if (!ReadFont(font, &fonts.back(), error)) return false;
    }
    builder.AddFontTable(fonts);
  }
  for (const ImageFile& image : o.vector_images) {
    Bytes section;
    if (!ReadVectorImage(image.path, o, &section, error)) return false;
    builder.AddSection(kSectionVectorImage, image.id, section);
  }
  for (const ImageFile& image : o.raster_images) {
    Bytes section;
    if (!ReadRasterImage(image.path, o, &section, error)) return false;
    builder.AddSection(kSectionRasterImage, image.id, section);
  }
  if (script) {
    if (!IsScriptText(o.job, job, error)) return false;
    builder.AddJobScript(AsText(job));
  }
  *package = builder.Finish();
  return true;
}

}  // namespace vantrel
