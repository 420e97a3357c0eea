// A design's segment cut to the marking field, the 16-bit range of hardware coordinates.
//
// A target beyond the field is held at its edge along the line from the current position
// (coordinates.h), which is the design's own line only while the move starts inside the field.
// A segment that starts off the field is cut here instead, at both ends, so that what is marked
// lies on the design's line: nothing when the segment misses the field.
#ifndef VANTREL_ENGINE_STREAM_FIELD_CLIP_H_
#define VANTREL_ENGINE_STREAM_FIELD_CLIP_H_

#include <cstdint>

namespace vantrel {

// The part of a segment inside the field, in hardware coordinates.
struct FieldSegment {
  int16_t x0, y0, x1, y1;
  double t0, t1;  // where the part begins and ends along the segment, from 0 to 1
};

// Cuts the segment from (x0, y0) to (x1, y1), transformed bits, to the field. False when no part
// of it lies inside, or an end is not finite. An end that truncates into the field is that end,
// truncated as ToBits2D truncates it; an end on the field's edge is rounded to the nearest bit
// there. Computed in double precision.
bool ClipSegmentToField(float x0, float y0, float x1, float y1, FieldSegment* out);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_FIELD_CLIP_H_
