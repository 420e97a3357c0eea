// The reader and player of static vector image files (layout in static_vector_image_format.h).
//
// A file is prepared once, when it is loaded: unscrambled in place, its magic tested, and every
// record of its record area proved to lie whole inside the area. Only a prepared file is replayed;
// the replay cannot read outside it.
#ifndef VANTREL_ENGINE_EXTENSIONS_STATIC_VECTOR_IMAGE_H_
#define VANTREL_ENGINE_EXTENSIONS_STATIC_VECTOR_IMAGE_H_

#include <cstddef>
#include <cstdint>

struct lua_State;

namespace vantrel {

enum class SviCheck {
  kValid,
  kNotAnImage,  // shorter than the header, or not the magic
  kDamaged,     // the block length or a record runs outside the file
};

// Undoes the scrambling of the `size` bytes at data in place. Applying it twice gives the stored
// bytes back, so it scrambles as well.
void UnscrambleStaticVectorImage(uint8_t* data, size_t size);

// Checks an unscrambled file. For kDamaged writes a one-line description (at most `capacity`
// bytes with its NUL) to `problem`.
SviCheck CheckStaticVectorImage(const uint8_t* data, size_t size, char* problem,
                                size_t capacity);

// Replays a file that CheckStaticVectorImage accepted: pushes the script transform, switches to
// inches, plays the records through the emitters and setters, and pops the transform again, also
// when the replay ends with a script error. Before every record, and before every repetition of a
// repeated record, a debug hook installed by a control thread gets its turn, so a stop ends the
// replay with "Interrupted!" and a pause holds it.
//
// Job thread only, from a native function of L's running script; data stays valid and unchanged
// for the call. Unwinds with longjmp on errors, like every emitter.
void ReplayStaticVectorImage(lua_State* L, const uint8_t* data, size_t size);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_STATIC_VECTOR_IMAGE_H_
