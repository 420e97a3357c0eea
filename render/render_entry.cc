/*
 * Gathers the drawing functions into one constant table and returns its address through an
 * unmangled, exported symbol.
 */
#include "render/render_entry.h"

extern "C" __attribute__((visibility("default"))) const vantrel::RenderEntry*
VantrelRenderEntry() {
  static const vantrel::RenderEntry entry = {vantrel::StartPreview, vantrel::WritePreview,
                                             vantrel::VerifyMarks, vantrel::ReportVerification};
  return &entry;
}
