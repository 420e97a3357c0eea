// The libraries the tool opens when a command first needs them: the drawing (cairo, ZXing) for
// previews and verify, and the artwork converters (libpng, dxflib) for the image options. A
// command that needs neither starts without them and the libraries they bring.
#ifndef VANTREL_HOST_LIBRARY_LOADER_H_
#define VANTREL_HOST_LIBRARY_LOADER_H_

#include <string>

#include "artwork/artwork_entry.h"
#include "render/render_entry.h"

namespace vantrel {

// The library's functions, loaded on the first call and kept for the life of the process; null
// with *error set (naming the library and the system's reason) when it cannot be loaded.
const RenderEntry* LoadRender(std::string* error);
const ArtworkEntry* LoadArtwork(std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_LIBRARY_LOADER_H_
