// The jump and mark emitters and the delay setters.
//
// Coordinates are user units; each emitter transforms and clips its target (coordinates.h),
// computes the move's length from the current position (move_length.h) and appends a CmdJump or
// CmdMark to the command stream. JobContext.CurrentX/Y/Z always hold the last position sent.
//
// A mark that follows a mark rewrites the delay of the previous one, while that record is still
// in the command buffer, to the corner delay: PolygonDelay, or with the variable polygon delay
// PolygonDelay x |1 - cos(corner angle)| (0 straight on, PolygonDelay at a right angle, twice
// PolygonDelay for a reversal). A mark that has left the buffer keeps its MarkDelay.
//
// Job thread only; every emitter may reach the send sequence (see command_stream.h).
#ifndef VANTREL_ENGINE_STREAM_MOTION_H_
#define VANTREL_ENGINE_STREAM_MOTION_H_

#include <cstdint>

#include "engine/core/job_context.h"

namespace vantrel {

// Off the field (beyond the 16-bit range): a jump's target is held at the field's edge along the
// line from the current position. A mark is cut to the part of the design's segment inside the
// field: from a point inside, its target is held at the edge along that line; from a point off
// the field, the part inside (if any) is marked after a jump to where it enters, and a mark
// that misses the field marks nothing (the hardware waits at the edge). A move to a point that
// is not finite is left out, and the marks from it mark nothing. Each such move is counted
// (ClippedMoves, coordinates.h).

// Jumps to (x, y) at the current z. Nothing is sent when the target is the current position,
// except for the first jump of a job, which is always sent, with length 0.
void JumpTo2D(float x, float y);
void JumpTo3D(float x, float y, float z);

// Marks to (x, y) at the current z. A mark of length 0 is dropped without touching any state.
void MarkTo2D(float x, float y);
void MarkTo3D(float x, float y, float z);

// The same emitters for a caller that holds GetJobContext() already and emits several moves:
// they save fetching it again for each one.
void JumpTo2D(JobContext& c, float x, float y);
void JumpTo3D(JobContext& c, float x, float y, float z);
void MarkTo2D(JobContext& c, float x, float y);
void MarkTo3D(JobContext& c, float x, float y, float z);

// image.line: JumpTo2D (x1, y1), then MarkTo2D (x2, y2), then the yield point that image.line
// adds of its own (command_stream.h), in one call.
void JumpAndMarkTo2D(JobContext& c, float x1, float y1, float x2, float y2);

// Whether the hardware stands at the design's position, where a dwell makes its dot. Off the
// field the hardware waits at the edge, and a dwell there is left out.
inline bool HardwareAtDesign(const JobContext& c) { return !c.DesignApart; }

// Jumps along z alone (length 0); nothing when z does not change.
void MoveZ(float z);

void SetJumpDelay(int16_t delay);
void SetMarkDelay(int16_t delay);
void SetPolygonDelay(uint16_t delay);
void SetVariablePolygonDelay(bool enabled);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_STREAM_MOTION_H_
