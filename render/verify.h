// `vantrel verify`: what a barcode reader and a barcode verifier would make of the marked part.
// The moves are drawn by the mark renderer as the beam marks them (each stroke at the spot's
// width, in black on white, finer than the spot). The symbol finder picks out what looks like a
// symbol by its shape; each candidate is straightened to its own angle and decoded with
// zxing-cpp, then graded from the same picture as ISO/IEC 15416 (linear) and 15415 (DataMatrix)
// verifiers grade. A candidate that does not decode is reported as unreadable.
#ifndef VANTREL_RENDER_VERIFY_H_
#define VANTREL_RENDER_VERIFY_H_

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/mark_renderer.h"
#include "render/move_spool.h"
#include "render/symbol_grade.h"

namespace vantrel {

struct VerifyOptions {
  Calibration calibration;
  double spot_mm = kDefaultSpotMm;
  const std::atomic<bool>* cancel = nullptr;
};

struct ReadSymbol {
  std::string symbology;  // zxing-cpp's name, e.g. "Code128", "DataMatrix"
  std::string text;
  Box box;                       // the field's rectangle around it, in millimetres
  Point centre{0, 0};            // on the field, mm
  double width = 0, height = 0;  // its own size, mm: across and along the bars, or the matrix's
  double angle = 0;  // degrees counterclockwise on the field, 0 to 360: its reading direction
  SymbolGrade grade;
};

struct Verification {
  std::vector<ReadSymbol> symbols;
  std::vector<Box> unreadable;  // what looks like a symbol and does not decode
  double pixel_mm = 0;          // the size of a pixel of the picture that was read
};

// The picture verify reads: the marks in black at 2.5 pixels a spot (coarser for a large part),
// with white around for the quiet zones. Null with *result kCancelled, or kFailed and *error.
std::unique_ptr<RasterCanvas> DrawForReading(MoveSpool* spool, const VerifyOptions& options,
                                             DrawResult* result, std::string* error);

// kCancelled and kFailed (with *error) leave *out incomplete.
DrawResult VerifyMarks(MoveSpool* spool, const VerifyOptions& options, Verification* out,
                       std::string* error);

struct ReportOptions {
  std::vector<std::string> expect;  // texts that must be read
  // 0 .. 4: a symbol below it, an unreadable area or no symbol at all fails; -1 for none.
  double min_grade = -1;
  bool json = false;
};

// As text: one line per symbol and per unreadable area, then one per expected text that was not
// read and per symbol below the least grade. As JSON: an array of one object per symbol and
// per unreadable area (what was missed goes to `problems`). Returns the exit status: 1 when an
// expected text was not read or a symbol grades below the least grade, else 0.
int ReportVerification(const Verification& v, const ReportOptions& options, std::FILE* out,
                       std::FILE* problems);

}  // namespace vantrel

#endif  // VANTREL_RENDER_VERIFY_H_
