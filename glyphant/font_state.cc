/*
 * Keeps a current list of fonts, which Find and FamilyNames search, and a stack of saved lists for
 * Push and Pop. The lists share the fonts, so a font's block must stay valid until no list holds
 * it.
 */
#include "glyphant/font_state.h"

#include <algorithm>

namespace glyphant {

void FontState::Reset() {
  current_.clear();
  saved_.clear();
}

int FontState::Add(const void* const* blocks, int count) {
  if (blocks == nullptr) return 0;
  int added = 0;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<Font> font = ReadFontBlock(static_cast<const uint8_t*>(blocks[i]));
    if (!font) continue;
    current_.push_back(std::move(font));
    ++added;
  }
  return added;
}

void FontState::ClearCurrent() { current_.clear(); }

void FontState::Push() { saved_.push_back(current_); }

// With nothing saved, the current list stays as it is.
bool FontState::Pop() {
  if (saved_.empty()) return false;
  current_ = std::move(saved_.back());
  saved_.pop_back();
  return true;
}

// Two passes let a full name in a later font win over a family name in an earlier one. The lists
// still own the result.
const Font* FontState::Find(std::u16string_view name) const {
  for (const auto& font : current_) {
    for (const std::string& full : font->FullNames()) {
      if (SameName(name, full)) return font.get();
    }
  }
  for (const auto& font : current_) {
    if (SameName(name, font->FamilyName())) return font.get();
  }
  return nullptr;
}

std::vector<std::string> FontState::FamilyNames() const {
  std::vector<std::string> names;
  for (const std::shared_ptr<const Font>& font : current_) {
    if (std::find(names.begin(), names.end(), font->FamilyName()) == names.end()) {
      names.push_back(font->FamilyName());
    }
  }
  return names;
}

}  // namespace glyphant
