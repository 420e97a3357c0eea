// The player of the package's vector image sections (layout in formats/package_format.h):
// a stream of moves and setting changes that go through the same emitters and setters as the
// script's own calls, so they are transformed and buffered like them.
#ifndef VANTREL_ENGINE_GEOMETRY_VECTOR_IMAGE_PLAYER_H_
#define VANTREL_ENGINE_GEOMETRY_VECTOR_IMAGE_PLAYER_H_

#include <cstddef>
#include <cstdint>

struct lua_State;

namespace vantrel {

// Whether every record of the section lies whole inside its `length` bytes. On failure writes a
// one-line description (at most `capacity` bytes with its NUL) to `error`.
bool CheckVectorImage(const uint8_t* data, size_t length, char* error, size_t capacity);

// Checks the section, then plays its records in order. A damaged section raises a script error
// naming `image_id` before anything is played. Before each record a debug hook installed by a
// control thread gets its turn, so a stop ends the player with "Interrupted!" and a pause holds
// it between records.
//
// Job thread only, called from a native function of L's running script; `data` stays valid for
// the call. Unwinds with longjmp on errors, like every emitter.
void PlayVectorImage(lua_State* L, uint32_t image_id, const uint8_t* data, size_t length);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_VECTOR_IMAGE_PLAYER_H_
