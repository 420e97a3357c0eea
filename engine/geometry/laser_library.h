// The global `laser` table: the script's write-only settings of speeds, delays, laser timing,
// power and wobble, each assignment checked and then applied in stream order, and the functions
// laser.sleep and laser.waitforend.
#ifndef VANTREL_ENGINE_GEOMETRY_LASER_LIBRARY_H_
#define VANTREL_ENGINE_GEOMETRY_LASER_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Builds the table with its metatable "lasermetatable" and stores it as the global `laser`.
void RegisterLaserTable(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_LASER_LIBRARY_H_
