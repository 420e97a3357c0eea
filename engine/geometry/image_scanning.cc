#include "engine/geometry/image_scanning.h"

#include <cstdint>
#include <span>

#include "engine/core/float_conversion.h"
#include "engine/core/job_state.h"
#include "engine/geometry/raster_image_player.h"
#include "engine/geometry/vector_image_player.h"
#include "formats/package_format.h"
#include "lua.hpp"

namespace vantrel {

namespace {

// The image number as the script gave it; a negative number names the image whose u32 number
// has the same bits.
uint32_t ImageNumber(lua_State* L) {
  return static_cast<uint32_t>(TruncateToInt32(static_cast<double>(lua_tonumber(L, 1))));
}

// The section of the running package (a nested job's own, inside one); false when it has none.
bool FindSection(uint32_t type, uint32_t id, const uint8_t** data, size_t* length) {
  const PackageReader& package = GetJobState().Package;
  PackageEntry entry;
  if (!package.FindImage(type, id, &entry)) return false;
  // The reader proved at its Open that the section lies inside the package.
  std::span<const uint8_t> section = package.Section(entry);
  *data = section.data();
  *length = section.size();
  return true;
}

}  // namespace

int ScanVectorImageFunction(lua_State* L) {
  uint32_t id = ImageNumber(L);
  const uint8_t* data;
  size_t length;
  if (FindSection(kSectionVectorImage, id, &data, &length)) {
    PlayVectorImage(L, id, data, length);
  }
  return 0;
}

int ScanRasterImageFunction(lua_State* L) {
  uint32_t id = ImageNumber(L);
  const uint8_t* data;
  size_t length;
  if (FindSection(kSectionRasterImage, id, &data, &length)) {
    PlayRasterImage(L, id, data, length);
  }
  return 0;
}

}  // namespace vantrel
