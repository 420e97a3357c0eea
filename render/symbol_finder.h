// Where a picture of marks holds symbols, found by their shape alone, whatever their module
// size, the spot that marked them or their angle:
// - a linear symbol is a row of parallel bars (long marks that fill their length) whose spaces
//   are narrower than its quiet zones: bars that stand side by side, overlap along their length
//   and lie closer than a few narrow bars' widths join one candidate;
//   bars joined into one mark by something across them (a scratch) count when scan lines
//   across the mark cross the same edges;
// - a DataMatrix has its finder: a mark whose outline is a rectangle with two adjacent sides
//   solid (the L) and the other two alternating (the clock tracks).
// Text strokes, outlines and pictures make neither, so they are no candidates.
#ifndef VANTREL_RENDER_SYMBOL_FINDER_H_
#define VANTREL_RENDER_SYMBOL_FINDER_H_

#include <vector>

#include "render/grey_image.h"

namespace vantrel {

enum class SymbolShape { kLinear, kMatrix };

struct Candidate {
  SymbolShape shape = SymbolShape::kLinear;
  // Linear: the width runs across the bars, the height along them, the frame's direction either
  // way. Matrix: the width runs along the L's bottom side from its corner, up along the other.
  Frame frame;
  double module = 1;  // the narrowest bar, or the finder's module, in pixels
};

// The candidates in `ink` (0 paper, 255 marked; at least half covered counts as marked).
std::vector<Candidate> FindSymbolCandidates(const GreyView& ink);

}  // namespace vantrel

#endif  // VANTREL_RENDER_SYMBOL_FINDER_H_
