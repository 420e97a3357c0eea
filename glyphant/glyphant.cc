// The exports of libglyphant.so over one process-wide font state.
#include "glyphant/glyphant.h"

#include <memory>
#include <string>

#include "glyphant/font_state.h"
#include "glyphant/text_layout.h"

namespace glyphant {
namespace {

FontState& State() {
  static FontState* state = new FontState();  // never destroyed: fonts may outlive exit order
  return *state;
}

// The view does not own the text. Null is handled apart because a view cannot be built from a null
// pointer.
std::u16string_view NameOf(const char16_t* name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// The character that the last render lacked, if it lacked one.
struct Missing {
  bool known = false;
  uint32_t character = 0;
  int32_t position = 0;
};
// Written by Render and read by GetMissingCharacter without a lock, which relies on the calls
// coming from one thread at a time.
Missing last_missing;

// Captures the function pointer by value, so the sink does not depend on this call's frame. The
// callback's return value is ignored.
StrokeSink SinkFor(GlyphantStrokeCallback stroke) {
  return [stroke](Point from, Point to) { stroke(from.x, from.y, to.x, to.y); };
}

// Finds the font and decodes the text; GLYPHANT_OK when rendering may go on.
int Prepare(const char16_t* font_name, const char16_t* text, const Font** font,
            std::u32string* characters) {
  *font = font_name == nullptr ? nullptr : State().Find(NameOf(font_name));
  // An unknown font is reported before the text is looked at, so it wins over text that cannot be
  // decoded.
  if (*font == nullptr) return GLYPHANT_UNKNOWN_FONT;
  if (!DecodeUtf16(text, characters)) return GLYPHANT_CHARACTER_MISSING;
  return GLYPHANT_OK;
}

Fill FillOf(const GlyphantFill& fill) {
  return Fill{fill.FillSpacing, fill.FillAngle, fill.FillOutline};
}

// The layout each record asks for.
HorizontalLayout LayoutOf(const GlyphantHorizontalText& text) {
  HorizontalLayout layout;
  layout.x = text.X;
  layout.y = text.Y;
  layout.height = text.Height;
  layout.scale_x = text.ScaleX;
  layout.scale_y = text.ScaleY;
  layout.gap = text.CharacterGap;
  layout.fill = FillOf(text.Fill);
  return layout;
}

// Overloaded on the record type, so that Render can serve both records with one call.
ArcLayout LayoutOf(const GlyphantArcText& text) {
  ArcLayout layout;
  layout.center_x = text.CenterX;
  layout.center_y = text.CenterY;
  layout.radius = text.Radius;
  layout.start_angle = text.StartAngle;
  layout.height = text.Height;
  layout.gap = text.CharacterGap;
  layout.alignment = text.Alignment;
  // Any Direction other than 1 runs clockwise.
  layout.counter_clockwise = text.Direction == 1;
  layout.fill = FillOf(text.Fill);
  return layout;
}

// Renders either text record with lay_out (LayOutHorizontal or LayOutArc); a null stroke
// callback checks the record and draws nothing.
template <typename TextRecord, typename LayOut>
int32_t Render(const TextRecord* text, GlyphantStrokeCallback stroke, LayOut lay_out) {
  // Cleared before the first return, so that a missing character of an earlier render is not
  // reported for this one.
  last_missing = Missing{};
  if (text == nullptr) return GLYPHANT_UNKNOWN_FONT;
  // Borrowed from State(), which owns the font; the stroke callback must not clear the fonts while
  // lay_out runs.
  const Font* font;
  std::u32string characters;
  int result = Prepare(text->FontName, text->Text, &font, &characters);
  // With a null callback lay_out does not run, so GLYPHANT_OK then says nothing about missing
  // characters or a fill that is too fine.
  if (result != GLYPHANT_OK || stroke == nullptr) return result;
  size_t missing = 0;
  result = lay_out(*font, characters, LayoutOf(*text), SinkFor(stroke), &missing);
  if (result == GLYPHANT_CHARACTER_MISSING) {
    // The index counts decoded characters from 0 and the reported position counts from 1: for
    // "café" in a font without é, missing is 3 and the position is 4.
    last_missing = Missing{true, uint32_t(characters[missing]), int32_t(missing + 1)};
  }
  return result;
}

}  // namespace
}  // namespace glyphant

using namespace glyphant;

extern "C" {

int32_t ClearFontState(void) {
  State().Reset();
  return 0;
}

int32_t AddFontData(const void* const* blocks, int32_t count) {
  return State().Add(blocks, count);
}

int32_t ClearFontTable(void) {
  State().ClearCurrent();
  return 0;
}

int32_t PushFontState(void) {
  State().Push();
  return 0;
}

int32_t PopFontState(void) { return State().Pop() ? 0 : 1; }

// Here 1 means that something was written, unlike PopFontState, where 0 is success. Either pointer
// may be null, and reading does not clear the record.
int32_t GetMissingCharacter(uint32_t* character, int32_t* position) {
  if (!last_missing.known) return 0;
  if (character != nullptr) *character = last_missing.character;
  if (position != nullptr) *position = last_missing.position;
  return 1;
}

int32_t ListFontNames(const void* block, GlyphantNameCallback name, void* context) {
  // The font lives only until this function returns, so the callback must copy any name it wants
  // to keep.
  std::unique_ptr<Font> font = ReadFontBlock(static_cast<const uint8_t*>(block));
  if (font == nullptr) return -1;
  int32_t count = 0;
  auto give = [&](const std::string& text) {
    name(text.c_str(), context);
    ++count;
  };
  give(font->FamilyName());
  for (const std::string& full : font->FullNames()) {
    // A regular style often has a full name equal to its family name; it is then given and counted
    // once.
    if (full != font->FamilyName()) give(full);
  }
  return count;
}

int32_t ListKnownFonts(GlyphantNameCallback name, void* context) {
  // A copy of the names, so the loop does not depend on the font state while the callback runs.
  std::vector<std::string> names = State().FamilyNames();
  for (const std::string& n : names) name(n.c_str(), context);
  return static_cast<int32_t>(names.size());
}

int32_t RenderTextFromMemory(const GlyphantHorizontalText* text, const double*,
                             GlyphantStrokeCallback stroke) {
  return Render(text, stroke, LayOutHorizontal);
}

int32_t RenderRingTextFromMemory(const GlyphantArcText* text, const double*,
                                 GlyphantStrokeCallback stroke) {
  return Render(text, stroke, LayOutArc);
}

}  // extern "C"
