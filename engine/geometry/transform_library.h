// The script functions of the transform stack and of the real-time transform: `settransform` and
// the image functions rotate, scale, translate, pushstate, popstate, savetransform,
// loadtransform, rotaterealtime, translaterealtime and realtimetransformenabled.
#ifndef VANTREL_ENGINE_GEOMETRY_TRANSFORM_LIBRARY_H_
#define VANTREL_ENGINE_GEOMETRY_TRANSFORM_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds the transform functions to the global table `image` (created if absent).
void RegisterImageTransformFunctions(lua_State* L);

// The global script function settransform(m00, m01, m10, m11, tx, ty, tz).
int SetTransformFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_TRANSFORM_LIBRARY_H_
