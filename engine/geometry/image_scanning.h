// The global script functions scanvectorimage (id) and scanrasterimage (id): play the first
// vector (or raster) image section of the running package whose image number is id. The number
// is the first argument converted leniently (anything that is not a number counts as 0) and
// truncated. A package without that image plays nothing and is no error.
#ifndef VANTREL_ENGINE_GEOMETRY_IMAGE_SCANNING_H_
#define VANTREL_ENGINE_GEOMETRY_IMAGE_SCANNING_H_

struct lua_State;

namespace vantrel {

int ScanVectorImageFunction(lua_State* L);
int ScanRasterImageFunction(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_GEOMETRY_IMAGE_SCANNING_H_
