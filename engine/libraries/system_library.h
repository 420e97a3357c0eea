// The `system` library: flush, devicetype and setinterlockhandler.
#ifndef VANTREL_ENGINE_LIBRARIES_SYSTEM_LIBRARY_H_
#define VANTREL_ENGINE_LIBRARIES_SYSTEM_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds the functions to the global table `system` (created if absent).
void RegisterSystemLibrary(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_SYSTEM_LIBRARY_H_
