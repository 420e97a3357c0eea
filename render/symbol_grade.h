// Print quality of a symbol as a barcode verifier grades it, from an upright picture of it
// (luminance: 255 paper, 0 marked; the picture's grey is the reflectance, 0 to 100 %).
// - Linear symbols after ISO/IEC 15416: ten scan lines evenly across the middle 80 % of the
//   bars, each a reflectance profile seen through a round aperture of 0.8 narrow elements; per
//   line symbol contrast, minimum reflectance, minimum edge contrast, modulation, defects,
//   decodability and decode, the line's grade the lowest of them; the symbol's grade the mean
//   of the lines.
// - DataMatrix after ISO/IEC 15415, what a picture of the marks can tell: symbol contrast,
//   modulation, axial and grid non-uniformity, fixed pattern damage and decode, the symbol's
//   grade the lowest of them.
// Grades run from 4 (A) to 0 (F).
#ifndef VANTREL_RENDER_SYMBOL_GRADE_H_
#define VANTREL_RENDER_SYMBOL_GRADE_H_

#include <string>
#include <vector>

#include "render/grey_image.h"

namespace vantrel {

struct GradedParameter {
  std::string name;  // "symbol_contrast", "modulation", ...
  double value = 0;  // in the parameter's own unit: reflectance %, a ratio, modules
  double grade = 0;  // 0 .. 4
};

struct SymbolGrade {
  double grade = 0;  // 0 .. 4
  std::vector<GradedParameter> parameters;
};

// 'A' for 3.5 and more, 'B' from 2.5, 'C' from 1.5, 'D' from 0.5, else 'F'.
char GradeLetter(double grade);

// A linear symbol in an upright picture: its bars between x0 and x1 and between y0 and y1
// (pixels, y downward), read from left to right; `module` its narrow element in pixels;
// `symbology` zxing-cpp's name of it and `text` what it reads.
struct LinearLayout {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double module = 1;
  std::string symbology, text;
};

SymbolGrade GradeLinear(const GreyView& picture, const LinearLayout& layout);

// A DataMatrix in an upright picture, its L at the left and bottom: the symbol between x0 and x1
// and y0 and y1 (pixels, y downward), about `module` pixels a module (its rows and columns are
// counted on its clock tracks). `decoded` is whether it read.
struct MatrixLayout {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double module = 1;
  bool decoded = false;
};

SymbolGrade GradeMatrix(const GreyView& picture, const MatrixLayout& layout);

}  // namespace vantrel

#endif  // VANTREL_RENDER_SYMBOL_GRADE_H_
