// The artwork converters as a library the tool opens when a job is given an image file: the
// functions of png_raster_image.h and the DXF headers behind one C entry point of
// libvantrel-artwork.so, so that a run without images starts without libpng and dxflib.
#ifndef VANTREL_ARTWORK_ARTWORK_ENTRY_H_
#define VANTREL_ARTWORK_ARTWORK_ENTRY_H_

#include <string>

#include "artwork/dxf_groups.h"
#include "artwork/dxf_vector_image.h"
#include "artwork/png_raster_image.h"

namespace vantrel {

// The functions of the same names in png_raster_image.h, dxf_groups.h and dxf_vector_image.h.
struct ArtworkEntry {
  bool (*is_png)(const Bytes& bytes);
  bool (*decode_png_grey)(const Bytes& png, GreyImage* image, std::string* error);
  bool (*build_raster_image)(const GreyImage& image, const RasterImageOptions& options,
                             Bytes* section, std::string* error);
  bool (*marks_nothing)(const GreyImage& image, const RasterImageOptions& options);
  DxfKind (*dxf_kind_of)(const Bytes& bytes);
  bool (*read_drawing)(const Bytes& bytes, const VectorImageOptions& options, Drawing* drawing,
                       std::string* error);
  bool (*build_vector_image)(const Drawing& drawing, const VectorImageOptions& options,
                             Bytes* section, std::string* error);
};

inline constexpr char kArtworkLibrary[] = "libvantrel-artwork.so";
inline constexpr char kArtworkEntryName[] = "VantrelArtworkEntry";

}  // namespace vantrel

// The library's one export, named kArtworkEntryName; the table lives as long as the library.
extern "C" const vantrel::ArtworkEntry* VantrelArtworkEntry();

#endif  // VANTREL_ARTWORK_ARTWORK_ENTRY_H_
