/*
 * Passes the job's fonts to the text renderer when VANTREL_HAVE_GLYPHANT is set; otherwise the
 * state functions do nothing and JobFontTables just keeps its pointer arrays.
 */
#include "engine/job/job_fonts.h"

#include <utility>

#if VANTREL_HAVE_GLYPHANT
#include "glyphant/glyphant.h"
#endif

namespace vantrel {

void ResetFontState() {
#if VANTREL_HAVE_GLYPHANT
  ClearFontState();
#endif
}

void SaveFontState() {
#if VANTREL_HAVE_GLYPHANT
  PushFontState();
#endif
}

void RestoreFontState() {
#if VANTREL_HAVE_GLYPHANT
  PopFontState();
#endif
}

void JobFontTables::Add(std::vector<const uint8_t*> blocks) {
  if (blocks.empty()) return;
  tables_.emplace_back(blocks.begin(), blocks.end());
#if VANTREL_HAVE_GLYPHANT
  // The renderer gets the array held in tables_, not the argument, which dies with this call.
  // Growing tables_ moves the inner vectors but leaves their heap arrays in place, so pointers
  // handed over earlier still hold.
  std::vector<const void*>& table = tables_.back();
  AddFontData(table.data(), static_cast<int32_t>(table.size()));
#endif
}

void JobFontTables::Clear() {
  if (tables_.empty()) return;
#if VANTREL_HAVE_GLYPHANT
  // Has to come before the arrays are freed below.
  ClearFontTable();
#endif
  tables_.clear();
}

}  // namespace vantrel
