#include "host/library_loader.h"

#include <dlfcn.h>

namespace vantrel {
namespace {

// The entry of library, found as the dynamic loader finds the tool's own libraries (the tool's
// run path names the folders they are installed or built in).
const void* LoadEntry(const char* library, const char* entry_name, std::string* error) {
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    *error = std::string("cannot load ") + library + ": " + (why != nullptr ? why : "unknown");
    return nullptr;
  }
  using Entry = const void* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, entry_name));
  const void* table = entry != nullptr ? entry() : nullptr;
  if (table == nullptr) *error = std::string("cannot load ") + library + ": no " + entry_name;
  return table;
}

template <typename Table>
const Table* Load(const char* library, const char* entry_name, std::string* error) {
  static const Table* table = nullptr;
  static std::string failure;
  if (table == nullptr && failure.empty()) {
    table = static_cast<const Table*>(LoadEntry(library, entry_name, &failure));
  }
  if (table == nullptr) *error = failure;
  return table;
}

}  // namespace

const RenderEntry* LoadRender(std::string* error) {
  return Load<RenderEntry>(kRenderLibrary, kRenderEntryName, error);
}

const ArtworkEntry* LoadArtwork(std::string* error) {
  return Load<ArtworkEntry>(kArtworkLibrary, kArtworkEntryName, error);
}

}  // namespace vantrel
