// Pictures of what the virtual scan head did: marks, dots and raster lines (and, on request,
// jumps) drawn with cairo as an SVG or PNG file.
//
// The picture covers the extent of the marked moves (with the jumps, when they are drawn): that
// extent in bits is scaled so its longer side is kPreviewSize pixels (points for SVG), with a
// margin of kPreviewMargin on every side; y grows upward as on the hardware.
#ifndef VANTREL_HOST_PREVIEW_H_
#define VANTREL_HOST_PREVIEW_H_

#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"

namespace vantrel {

constexpr double kPreviewSize = 1000;
constexpr double kPreviewMargin = 20;

struct PreviewOptions {
  bool show_jumps = false;
};

// Writes the picture to path, whose name ends in .svg or .png; false with *error set when it
// cannot.
bool WritePreview(const std::vector<krxsim::HeadMove>& moves, const std::string& path,
                  const PreviewOptions& options, std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_PREVIEW_H_
