// The memory one job's scripts hold, against one limit: every allocation of the job's script
// states (the outer one and those of its nested jobs) and every native buffer that a script
// object owns (typed arrays, received data). Past the limit an allocation fails: in a script
// state the language raises its "not enough memory" error, and a native buffer that cannot be
// had is reported by its library as such. Everything is given back when the job's states are
// closed, so the next job starts from nothing.
//
// The limit is the setting VANTREL_SCRIPT_MEMORY_LIMIT in bytes (default 256 MiB), read at
// every job start.
#ifndef VANTREL_ENGINE_CORE_SCRIPT_MEMORY_H_
#define VANTREL_ENGINE_CORE_SCRIPT_MEMORY_H_

#include <cstddef>

struct lua_State;

namespace vantrel {

inline constexpr size_t kDefaultScriptMemoryLimit = size_t{256} << 20;

// Reads the limit for the job that begins; the count itself is back at nothing once the last
// job's states are closed.
void BeginScriptMemory();

// The bytes counted now, and the limit in force.
size_t ScriptMemoryInUse();
size_t ScriptMemoryLimit();

// A new script state whose allocations count against the limit; null when there is no room.
lua_State* NewCountedScriptState();

// Native buffers of script objects, counted like the states' memory. They behave as malloc,
// calloc, realloc and free (null for no room, a failed resize keeps the block), and only blocks
// from these functions may be given to them.
void* AllocateScriptBuffer(size_t size);
void* AllocateZeroedScriptBuffer(size_t count, size_t size);
void* ResizeScriptBuffer(void* block, size_t size);
void FreeScriptBuffer(void* block);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_SCRIPT_MEMORY_H_
