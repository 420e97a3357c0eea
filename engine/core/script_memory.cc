#include "engine/core/script_memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lua.hpp"
#include "platform/settings.h"

namespace vantrel {
namespace {

// In front of every native buffer: its size, so that a free gives back what was counted. The
// size of the largest alignment keeps the block after it aligned as malloc's are.
constexpr size_t kHeaderSize = alignof(std::max_align_t);

// Atomic only so that a state used by a test thread beside a job is no data race; the count
// itself is one job's.
std::atomic<size_t> in_use{0};
std::atomic<size_t> limit{kDefaultScriptMemoryLimit};

// Counts a change from old_size to new_size; false, counting nothing, when it grows past the
// limit.
bool Reserve(size_t old_size, size_t new_size) {
  if (new_size > old_size) {
    size_t growth = new_size - old_size;
    size_t used = in_use.load(std::memory_order_relaxed);
    size_t most = limit.load(std::memory_order_relaxed);
    if (used > most || growth > most - used) return false;
    in_use.fetch_add(growth, std::memory_order_relaxed);
  } else {
    in_use.fetch_sub(old_size - new_size, std::memory_order_relaxed);
  }
  return true;
}

void* CountedAllocate(void*, void* block, size_t old_size, size_t new_size) {
  if (new_size == 0) {
    std::free(block);
    Reserve(old_size, 0);
    return nullptr;
  }
  if (!Reserve(old_size, new_size)) return nullptr;
  void* resized = std::realloc(block, new_size);
  if (resized == nullptr) Reserve(new_size, old_size);
  return resized;
}

// Every script and the building of every state run protected, so only a fault of the engine
// itself gets here; the process ends at once rather than carry on with a broken state.
[[noreturn]] int Panic(lua_State*) { std::abort(); }

size_t BlockSize(const void* block) {
  size_t size;
  std::memcpy(&size, static_cast<const uint8_t*>(block) - kHeaderSize, sizeof size);
  return size;
}

void* WithHeader(void* raw, size_t size) {
  std::memcpy(raw, &size, sizeof size);
  return static_cast<uint8_t*>(raw) + kHeaderSize;
}

}  // namespace

void BeginScriptMemory() {
  int64_t setting = GetIntegerSetting("SCRIPT_MEMORY_LIMIT", 0);
  limit.store(setting > 0 ? static_cast<size_t>(setting) : kDefaultScriptMemoryLimit,
              std::memory_order_relaxed);
}

size_t ScriptMemoryInUse() { return in_use.load(std::memory_order_relaxed); }
size_t ScriptMemoryLimit() { return limit.load(std::memory_order_relaxed); }

lua_State* NewCountedScriptState() {
  lua_State* L = lua_newstate(CountedAllocate, nullptr);
  if (L != nullptr) lua_atpanic(L, Panic);
  return L;
}

void* AllocateScriptBuffer(size_t size) {
  if (size > SIZE_MAX - kHeaderSize || !Reserve(0, size + kHeaderSize)) return nullptr;
  void* raw = std::malloc(size + kHeaderSize);
  if (raw == nullptr) {
    Reserve(size + kHeaderSize, 0);
    return nullptr;
  }
  return WithHeader(raw, size);
}

void* AllocateZeroedScriptBuffer(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = AllocateScriptBuffer(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void* ResizeScriptBuffer(void* block, size_t size) {
  if (block == nullptr) return AllocateScriptBuffer(size);
  size_t old_size = BlockSize(block);
  if (size > SIZE_MAX - kHeaderSize || !Reserve(old_size, size)) return nullptr;
  void* raw = std::realloc(static_cast<uint8_t*>(block) - kHeaderSize, size + kHeaderSize);
  if (raw == nullptr) {
    Reserve(size, old_size);
    return nullptr;
  }
  return WithHeader(raw, size);
}

void FreeScriptBuffer(void* block) {
  if (block == nullptr) return;
  Reserve(BlockSize(block) + kHeaderSize, 0);
  std::free(static_cast<uint8_t*>(block) - kHeaderSize);
}

}  // namespace vantrel
