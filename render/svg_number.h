// Numbers in SVG files: coordinates with four decimals, written many millions of times for a
// big job's preview.
#ifndef VANTREL_RENDER_SVG_NUMBER_H_
#define VANTREL_RENDER_SVG_NUMBER_H_

namespace vantrel {

// Room that holds any value below 10^9, and room that holds any double at all.
constexpr long kFixed4Room = 16;
constexpr long kFixed4MaxRoom = 320;

// Writes value exactly as printf's "%.4f" does, several times faster, into [out, limit);
// returns the end of the text (no terminator). A text longer than the room is cut short.
char* FormatFixed4(double value, char* out, char* limit);

}  // namespace vantrel

#endif  // VANTREL_RENDER_SVG_NUMBER_H_
