// Pictures of what the virtual scan head did, drawn by the mark renderer as an SVG or PNG file.
//
// The picture covers what was marked (with the jumps, when they are drawn), and the whole field
// with its outline when something reached the field's edge or the field is asked for. An SVG is
// drawn 1:1 in millimetres (its width, height and viewBox in mm), its paths formatted while the
// job runs (their text does not depend on the picture's frame) into a temporary file and put
// behind the header once the frame is known; a PNG scales the longer side to kPreviewSize
// pixels, with a margin of kPreviewMargin pixels and a scale bar. y grows upward as on the
// hardware.
#ifndef VANTREL_RENDER_PREVIEW_H_
#define VANTREL_RENDER_PREVIEW_H_

#include <atomic>
#include <memory>
#include <string>

#include "render/mark_renderer.h"
#include "render/move_spool.h"

namespace vantrel {

constexpr double kPreviewSize = 1000;
constexpr double kPreviewMargin = 40;

struct PreviewOptions {
  Calibration calibration;
  double spot_mm = kDefaultSpotMm;
  bool show_jumps = false;
  bool show_field = false;  // even when nothing reached the field's edge
  const std::atomic<bool>* cancel = nullptr;
};

// A preview begun before the job: it draws what it can while the moves are added to the spool.
// Destroy it only once no more moves are added.
class PreviewWriter {
 public:
  virtual ~PreviewWriter() = default;
  // Once every move is added: closes the spool, draws the rest and writes the file. kCancelled
  // (cancel became true) still writes what was drawn until then.
  virtual DrawResult Finish(const std::atomic<bool>* cancel, std::string* error) = 0;
};

// Begins the preview of spool's moves into path, a .svg or .png file (letter case aside);
// options.cancel is not used (Finish is given it). Null with *error set when it cannot begin.
std::unique_ptr<PreviewWriter> StartPreview(MoveSpool* spool, const std::string& path,
                                            const PreviewOptions& options, std::string* error);

// Draws the spooled moves into path, a .svg or .png file (letter case aside): StartPreview and
// Finish with options.cancel. kCancelled still writes what was drawn until then.
DrawResult WritePreview(MoveSpool* spool, const std::string& path, const PreviewOptions& options,
                        std::string* error);

}  // namespace vantrel

#endif  // VANTREL_RENDER_PREVIEW_H_
