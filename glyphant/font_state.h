// The fonts a job has added, and the states saved around nested jobs.
#ifndef GLYPHANT_FONT_STATE_H_
#define GLYPHANT_FONT_STATE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "glyphant/font.h"

namespace glyphant {

class FontState {
 public:
  // Forgets every font and every saved state.
  void Reset();
  // Reads the blocks and makes their fonts known; returns how many held a font.
  int Add(const void* const* blocks, int count);
  // Forgets the fonts of the current state.
  void ClearCurrent();
  // Saves the current fonts; they stay known in the new current state.
  void Push();
  // Makes the newest saved state current; false when none is saved.
  bool Pop();

  // The font known by `name`: a full name or PostScript name first, in the order the fonts were
  // added, then a family name. Null when none.
  const Font* Find(std::u16string_view name) const;

  // The family names of the current fonts, in the order they were added, each once.
  std::vector<std::string> FamilyNames() const;

  size_t FontCount() const { return current_.size(); }
  size_t SavedCount() const { return saved_.size(); }

 private:
  using Fonts = std::vector<std::shared_ptr<const Font>>;
  Fonts current_;
  std::vector<Fonts> saved_;
};

}  // namespace glyphant

#endif  // GLYPHANT_FONT_STATE_H_
