// The player of the package's raster image sections (layout in formats/package_format.h):
// a header with the sample format and the pixel table, then a jump to the start of each line and
// the line itself. Every line leaves as one block handed straight to the device sinks (logging,
// then the device link), never copied through the command buffer; the buffered commands before
// it are flushed first so the hardware sees everything in order.
//
// A block is the line's jump (a CmdJump record, 16 bytes) followed by a CmdRasterLine whose
// samples depend on the format:
//   0  one byte per pixel: the table byte (a fraction of 255 of the pixel period) in pulse ticks;
//   1  one byte per pixel: the table byte itself;
//   2  one word per marked pixel: u16 position along the line in bits, u16 time in ticks;
//   3  two words per marked pixel: u16 position, u16 zero, u32 two 16-bit times in ticks.
// Formats 0 and 1 pad their pixel bytes with zero samples (no pulse) to a whole word, so that
// the record's word count covers every pixel.
#ifndef VANTREL_ENGINE_GEOMETRY_RASTER_IMAGE_PLAYER_H_
#define VANTREL_ENGINE_GEOMETRY_RASTER_IMAGE_PLAYER_H_

#include <cstddef>
#include <cstdint>

struct lua_State;

namespace vantrel {

// What a checked section needs from the player.
struct RasterImageLayout {
  size_t LargestBlock = 0;   // bytes of the largest line block the section produces
  bool HasPulseLines = false;  // some line is of format 0 or 1 (its pulse follows the mark speed)
};

// Whether the section can be played: it begins with a header (unknown codes aside), every record
// and table lies whole inside its `length` bytes, every line follows a jump, holds no more pixels
// than its header's maximum, and in formats 0 and 1 at least one. On success fills *layout; on
// failure writes a one-line description (at most `capacity` bytes with its NUL) to `error`.
bool CheckRasterImage(const uint8_t* data, size_t length, RasterImageLayout* layout, char* error,
                      size_t capacity);

// Checks the section, then plays it. A damaged section, or pixels of format 0 or 1 while the mark
// speed has no step (the pixel period would be undefined), raise a script error naming
// `image_id` before anything is sent. After each record the processor is yielded; a stop ends
// the player without an error (the script ends at its next instruction) and a pause gets its
// turn at the hook trigger. The player keeps its own position and stores it as the current
// position at its end.
//
// Job thread only, called from a native function of L's running script; `data` stays valid for
// the call. Unwinds with longjmp on errors.
void PlayRasterImage(lua_State* L, uint32_t image_id, const uint8_t* data, size_t length);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_RASTER_IMAGE_PLAYER_H_
