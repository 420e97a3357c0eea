// A submitted job turned into the package the queue stores: a package as it is, or a job script
// with its artwork, fonts and pack options built by the tool's package builder (the same as
// `vantrel pack`). Uploaded files are written under a scratch folder of the service's own with
// names it makes itself (only a file name's extension is kept, which tells a PNG or DXF file
// from raw section bytes), and the options a client may give are a fixed list of those that name
// no file, so no request makes the builder read a file outside that folder.
#ifndef VANTREL_SERVICE_SUBMISSION_H_
#define VANTREL_SERVICE_SUBMISSION_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::service {

// Builds a package from `vantrel pack` arguments (a job file, then options); false with *error.
using PackageBuilder = std::function<bool(const std::vector<std::string>& arguments,
                                          std::vector<uint8_t>* package, std::string* error)>;

// One part of a multipart request: its field name, the file name it came with (empty for a plain
// field) and its bytes.
struct UploadPart {
  std::string field, filename, content;
};

struct Submission {
  std::string name;
  std::vector<uint8_t> package;
};

// A request whose body is the job itself: a package, or a job script.
bool SubmissionFromBody(const std::string& body, const std::string& name,
                        const std::string& scratch_root, const PackageBuilder& build,
                        Submission* out, std::string* error);

// A multipart request: "job" (the package or script), "prologue", "font" (a file, or the name of
// an installed Hershey font), "raster-image:ID" and "vector-image:ID" (files), "options" (a JSON
// object of pack options, e.g. {"units": "mm", "raster-threshold": true}) and "name".
bool SubmissionFromParts(const std::vector<UploadPart>& parts, const std::string& scratch_root,
                         const PackageBuilder& build, Submission* out, std::string* error);

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_SUBMISSION_H_
