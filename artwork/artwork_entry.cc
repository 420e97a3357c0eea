/*
 * Fills one static table of the conversion functions, in the struct's member order, and returns
 * its address.
 */
#include "artwork/artwork_entry.h"

extern "C" __attribute__((visibility("default"))) const vantrel::ArtworkEntry*
VantrelArtworkEntry() {
  static const vantrel::ArtworkEntry entry = {
      vantrel::IsPng,     vantrel::DecodePngGrey, vantrel::BuildRasterImage,
      vantrel::MarksNothing, vantrel::DxfKindOf, vantrel::ReadDrawing,
      vantrel::BuildVectorImage};
  return &entry;
}
