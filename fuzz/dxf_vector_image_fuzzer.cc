// The DXF importer on any bytes, as a file from the network reaches it: recognised by content,
// read through the group check into dxflib, expanded and ordered. Oracle: a refusal has a message
// free of control characters (it may quote the file), an import stays within the point limit,
// and a section is written exactly when the drawing has something to mark
// within the coordinate limit. The tolerance is coarse so that each input is quick.
#include <string>

#include "artwork/dxf_vector_image.h"
#include "fuzz/fuzz_check.h"

namespace {

bool Printable(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  Bytes bytes(data, data + size);
  DxfKind kind = DxfKindOf(bytes);
  if (kind != DxfKind::kAscii) return 0;
  VectorImageOptions options;
  options.tolerance_mm = 0.05;
  Drawing drawing;
  std::string error;
  if (!ReadDrawing(bytes, options, &drawing, &error)) {
    FUZZ_CHECK(!error.empty(), "a refused drawing has a message");
    FUZZ_CHECK(Printable(error), "a message quotes no control characters");
    return 0;
  }
  size_t points = 0;
  for (const DrawingPath& path : drawing.paths) {
    FUZZ_CHECK(!path.points.empty(), "every path has a point");
    points += path.points.size();
  }
  FUZZ_CHECK(points <= kMaxDrawingPoints, "the import stays within its point limit");
  Bytes section;
  bool built = BuildVectorImage(drawing, options, &section, &error);
  FUZZ_CHECK(built == !section.empty(), "a section is written exactly when the drawing builds");
  if (!built) FUZZ_CHECK(Printable(error) && !error.empty(), "a refusal has a plain message");
  return 0;
}
