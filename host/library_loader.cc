#include "host/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include "runner/job_runner.h"

namespace vantrel {
namespace {

// The folder of the tool's own libraries: where the job runner's library was loaded from.
// Found from an address in it rather than left to dlopen's search, which depends on the caller
// (a sanitizer's dlopen is called from its runtime, which has no run path).
std::string LibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&runner::CheckDriverSettings), &info) == 0 ||
      info.dli_fname == nullptr) {
    return "";
  }
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The entry of library: in the vantrel/ folder beside the tool's libraries (an install), or
// among them (the build tree).
const void* LoadEntry(const char* library, const char* entry_name, std::string* error) {
  const std::string folder = LibraryFolder();
  if (folder.empty()) {  // never a name the search or the working folder would resolve
    *error = std::string("cannot load ") + library + ": the tool's libraries are not found";
    return nullptr;
  }
  void* handle = nullptr;
  std::string why;
  for (const std::string& path : {folder + "vantrel/" + library, folder + library}) {
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
    const char* text = ::dlerror();
    // A library that is there but cannot be loaded says more than one that is not there.
    if (why.empty() || ::access(path.c_str(), F_OK) == 0) why = text != nullptr ? text : "unknown";
  }
  if (handle == nullptr) {
    *error = std::string("cannot load ") + library + ": " + why;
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

const ServeEntry* LoadServe(std::string* error) {
  return Load<ServeEntry>(kServeLibrary, kServeEntryName, error);
}

}  // namespace vantrel
