// `vantrel verify`: what a barcode reader would make of the marked part. The moves are drawn by
// the mark renderer as the beam marks them (each stroke at the spot's width, in black on white,
// finer than the spot), every symbol in the picture is decoded with zxing-cpp, and dense marked
// areas where nothing could be read are found, so that a barcode marked too coarsely for the
// spot shows up as unreadable.
#ifndef VANTREL_RENDER_VERIFY_H_
#define VANTREL_RENDER_VERIFY_H_

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "render/mark_renderer.h"
#include "render/move_spool.h"

namespace vantrel {

struct VerifyOptions {
  Calibration calibration;
  double spot_mm = kDefaultSpotMm;
  const std::atomic<bool>* cancel = nullptr;
};

struct ReadSymbol {
  std::string symbology;  // zxing-cpp's name, e.g. "Code128", "DataMatrix"
  std::string text;
  Box box;  // where it lies on the field, in millimetres
};

struct Verification {
  std::vector<ReadSymbol> symbols;
  std::vector<Box> unreadable;  // dense marked areas without a symbol read in them
  double pixel_mm = 0;          // the size of a pixel of the picture that was read
};

// kCancelled and kFailed (with *error) leave *out incomplete.
DrawResult VerifyMarks(MoveSpool* spool, const VerifyOptions& options, Verification* out,
                       std::string* error);

// One line per symbol and per unreadable area to out, then one per expected text that was not
// read. Returns the exit status: 1 when an expected text was not read, else 0.
int ReportVerification(const Verification& v, const std::vector<std::string>& expect,
                       std::FILE* out);

}  // namespace vantrel

#endif  // VANTREL_RENDER_VERIFY_H_
