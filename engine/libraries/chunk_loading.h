// Loading script code. Every chunk the engine loads is text: a chunk whose first byte is the
// signature of precompiled code ("\27") is refused before the language's binary loader sees
// it, because that loader trusts its bytes and crafted ones corrupt memory.
//
// The base library's loadstring, load, loadfile and dofile are replaced by forms that keep the
// language's conventions (loadstring, load and loadfile answer nil and a message on failure,
// dofile raises it) with two differences: binary chunks are refused, and files are controller
// paths (platform/files.h) that must name a file outside the protected folder `\Disk\Zel\`, as
// for the `file` library. A file name is required: there is no standard input to read.
#ifndef VANTREL_ENGINE_LIBRARIES_CHUNK_LOADING_H_
#define VANTREL_ENGINE_LIBRARIES_CHUNK_LOADING_H_

#include <cstddef>

struct lua_State;

namespace vantrel {

// The message of a refused binary chunk.
inline constexpr const char* kBinaryChunkRefusal = "attempt to load a binary chunk";

// luaL_loadbuffer for text only: pushes the compiled chunk and returns 0, or pushes the error
// message and returns the language's error status.
int LoadTextChunk(lua_State* L, const char* text, size_t size, const char* chunk_name);

// Sets the globals loadstring, load, loadfile and dofile; call after the base library is open.
void RegisterChunkLoadingFunctions(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_CHUNK_LOADING_H_
