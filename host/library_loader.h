// The libraries the tool opens when a command first needs them: the drawing (cairo, ZXing) for
// previews and verify, the artwork converters (libpng, dxflib) for the image options, and the
// service (cpp-httplib, SQLite, OpenSSL) for `vantrel serve`. A command starts without those it
// does not need and the libraries they bring.
#ifndef VANTREL_HOST_LIBRARY_LOADER_H_
#define VANTREL_HOST_LIBRARY_LOADER_H_

#include <string>

#include "artwork/artwork_entry.h"
#include "host/serve_command.h"
#include "render/render_entry.h"

namespace vantrel {

// The library's functions, loaded on the first call and kept for the life of the process; null
// with *error set (naming the library and the system's reason) when it cannot be loaded.
const RenderEntry* LoadRender(std::string* error);
const ArtworkEntry* LoadArtwork(std::string* error);
const ServeEntry* LoadServe(std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_LIBRARY_LOADER_H_
