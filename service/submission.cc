/*
 * Turns an upload into a checked job package, or into an error text for the client. A request with
 * a bare body is recast as parts, so both entry points take the same path. A package that comes
 * with nothing but a name is taken as it is; anything else is written to a scratch folder, turned
 * into pack arguments and handed to the builder. Either way the package must open in the reader
 * before the upload is accepted. Field names, option names and file names from the client are held
 * to what is allowed before they enter an argument or a path.
 */
#include "service/submission.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "formats/package_reader.h"

namespace vantrel::service {

namespace {

namespace fs = std::filesystem;

// The pack options a client may give, and whether each is a flag (no value). None names a file.
const std::map<std::string, bool> kClientOptions = {
    {"raster-size", false},    {"raster-resolution", false}, {"raster-format", false},
    {"raster-threshold", true}, {"raster-dot-time", false},  {"dxf-tolerance", false},
    {"dxf-layers", false},     {"dxf-dot-time", false},      {"package-version", false},
    {"mode", false},           {"units", false},             {"speed-override", false},
    {"no-end-signal", true},   {"park", false},
};

// At most this many parts in one request.
constexpr size_t kMostParts = 256;

bool IsPackage(const std::string& bytes) {
  return PackageReader::IsPackageFile(reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size());
}

// Tells whether a client's text can serve as a file name or as one piece of an argument: 1 to 64
// letters, digits, '_' or '-', and '.' when `dots` is set. "../../token" fails at its first
// character, and as '=' is refused, an image id cannot shift the pieces of --raster-image=ID=PATH.
bool SafeName(const std::string& s, bool dots) {
  if (s.empty() || s.size() > 64 || s[0] == '.' || s[0] == '-') return false;
  for (char c : s) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ||
              (dots && c == '.');
    if (!ok) return false;
  }
  return true;
}

// A file name's extension when it is a plain one (".png"), else none.
std::string ExtensionOf(const std::string& filename) {
  // extension() starts at the last dot: "a.tar.gz" gives ".gz". A name that ends in a dot gives
  // ".", which the size check turns into none.
  std::string ext = fs::path(filename).extension().string();
  return ext.size() > 1 && SafeName(ext.substr(1), false) ? ext : "";
}

// A folder of its own under the scratch root, removed with everything in it when done.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& root) {
    std::string pattern = root + "/job-XXXXXX";
    // mkdtemp writes the new name over the X's, so it gets a string it may change. On failure
    // path_ stays empty, and the caller must check that before writing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // With an error code given, remove_all does not throw when a file cannot be removed; an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

  // An error of the builder with the scratch files named as the client named them.
  std::string Shown(std::string error) const {
    for (const auto& [path, name] : shown_) {
      for (size_t at; (at = error.find(path)) != std::string::npos;) {
        error.replace(at, path.size(), name);
      }
    }
    return error;
  }

  // Writes a file under the folder for the part `part`; its path, or empty when it cannot be
  // written.
  std::string Write(const std::string& name, const std::string& bytes, const UploadPart& part) {
    std::string path = path_ + "/" + name;
    shown_.emplace_back(path, part.filename.empty() ? part.field : part.filename);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // A file that could not be opened is caught here too, since the stream keeps its error state
    // up to the flush.
    return out.flush() ? path : "";
  }

 private:
  std::string path_;
  std::vector<std::pair<std::string, std::string>> shown_;  // scratch path, the client's name
};

bool Check(Submission* out, std::string* error) {
  PackageReader reader;
  if (!reader.Open(out->package.data(), out->package.size(), error)) {
    *error = "the job package is not valid: " + *error;
    return false;
  }
  return true;
}

// The pack arguments of a JSON object of options.
bool OptionArguments(const std::string& text, std::vector<std::string>* args, std::string* error) {
  // With exceptions off, text that is not JSON gives a discarded value, which is no object, so it
  // gets the same message as "[1]".
  nlohmann::json options = nlohmann::json::parse(text, nullptr, false);
  if (!options.is_object()) {
    *error = "options: expected a JSON object of pack options";
    return false;
  }
  for (const auto& [name, value] : options.items()) {
    auto known = kClientOptions.find(name);
    if (known == kClientOptions.end()) {
      *error = "options: '" + name + "' is not an option a job may be submitted with";
      return false;
    }
    if (known->second) {
      if (!value.is_boolean()) {
        *error = "options: '" + name + "' takes true or false";
        return false;
      }
      if (value.get<bool>()) args->push_back("--" + name);
    } else if (value.is_string() || value.is_number()) {
      // One argument, so that the value can never be taken for an option or a file.
      args->push_back("--" + name + "=" + (value.is_string() ? value.get<std::string>()
                                                             : value.dump()));
    } else {
      *error = "options: '" + name + "' takes a string or a number";
      return false;
    }
  }
  return true;
}

}  // namespace

bool SubmissionFromBody(const std::string& body, const std::string& name,
                        const std::string& scratch_root, const PackageBuilder& build,
                        Submission* out, std::string* error) {
  // An empty `name` is passed over later, and the job is then called "job", after the file name
  // given here.
  return SubmissionFromParts({{"job", "job", body}, {"name", "", name}}, scratch_root, build,
                             out, error);
}

bool SubmissionFromParts(const std::vector<UploadPart>& parts, const std::string& scratch_root,
                         const PackageBuilder& build, Submission* out, std::string* error) {
  if (parts.size() > kMostParts) {
    *error = "too many parts (at most " + std::to_string(kMostParts) + ")";
    return false;
  }
  const UploadPart* job = nullptr;
  for (const UploadPart& p : parts) {
    if (p.field == "job") {
      if (job != nullptr) {
        *error = "more than one job";
        return false;
      }
      job = &p;
    }
  }
  if (job == nullptr || job->content.empty()) {
    *error = "no job given (a part named \"job\": a package or a job script)";
    return false;
  }
  // filename() drops any folders in front of the name. `out` is filled in from here on, so its
  // content means nothing after a false return.
  out->name = job->filename.empty() ? "job" : fs::path(job->filename).filename().string();
  bool only_job = true;
  for (const UploadPart& p : parts) {
    if (p.field == "name" && !p.content.empty()) out->name = p.content;
    if (p.field != "job" && p.field != "name") only_job = false;
  }
  if (out->name.size() > 200) out->name.resize(200);
  // Any part besides these two asks for packing, so a package sent with options, say, goes to the
  // builder as job.pkg.
  if (only_job && IsPackage(job->content)) {
    out->package.assign(job->content.begin(), job->content.end());
    return Check(out, error);
  }

  ScratchFolder scratch(scratch_root);
  if (scratch.path().empty()) {
    *error = "cannot make a scratch folder for the upload";
    return false;
  }
  std::vector<std::string> args{
      scratch.Write(IsPackage(job->content) ? "job.pkg" : "job.lua", job->content, *job)};
  int count = 0;
  for (const UploadPart& p : parts) {
    // Counts every part, the skipped ones too, so that two uploads with the same file name get
    // different scratch paths.
    std::string file = std::to_string(++count);
    // "raster-image:1" gives the kind "raster-image" and the id "1". A field without a colon is
    // all kind, and SafeName() refuses its empty id.
    std::string kind = p.field.substr(0, p.field.find(':'));
    std::string id = p.field.size() > kind.size() ? p.field.substr(kind.size() + 1) : "";
    if (p.field == "job" || p.field == "name") continue;
    if (p.field == "options") {
      if (!OptionArguments(p.content, &args, error)) return false;
    } else if (p.field == "prologue") {
      args.push_back("--prologue=" + scratch.Write("prologue-" + file + ".lua", p.content, p));
    } else if (p.field == "font" && p.filename.empty()) {
      if (!SafeName(p.content, false)) {
        *error = "font: '" + p.content + "' is not the name of an installed Hershey font";
        return false;
      }
      args.push_back("--font=" + p.content);
    } else if (p.field == "font") {
      // A Hershey font is named by its file's name, so a plain one is kept.
      std::string base = fs::path(p.filename).filename().string();
      if (!SafeName(base, true)) base = "font" + ExtensionOf(p.filename);
      args.push_back("--font=" + scratch.Write("font-" + file + "/" + base, p.content, p));
    } else if ((kind == "raster-image" || kind == "vector-image") && SafeName(id, false) &&
               !p.filename.empty()) {
      args.push_back("--" + kind + "=" + id + "=" +
                     scratch.Write("image-" + file + ExtensionOf(p.filename), p.content, p));
    } else {
      *error = "unknown part '" + p.field + "'";
      return false;
    }
    // Write() returns an empty path on failure, which leaves the file's argument ending in '='.
    if (args.back().ends_with('=')) {
      *error = "cannot write the upload to the scratch folder";
      return false;
    }
  }
  // The job's path stands alone in args[0], with no '=' for the check above to find.
  if (args[0].empty()) {
    *error = "cannot write the upload to the scratch folder";
    return false;
  }
  // The builder knows the files by their scratch paths, so its message is reworded with the
  // client's names before `scratch` goes away.
  if (!build(args, &out->package, error)) {
    *error = scratch.Shown(*error);
    return false;
  }
  return Check(out, error);
}

}  // namespace vantrel::service
