#include "engine/extensions/text_rendering.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "engine/core/error_detail.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/text_objects.h"
#include "engine/libraries/token_expansion.h"
#include "lua.hpp"
#include "platform/utf.h"

// Strokes are gathered while the renderer runs and copied into the script state after it has
// returned: a script error must never unwind through the renderer's own frames, nor may the
// renderer's callback run script code.

namespace vantrel {
namespace {

constexpr const char* kFontError = "Font name is not correct or it is not embedded";
constexpr const char* kRangeError =
    "Embedded font range does not contain the specified character(s)";
constexpr const char* kFillError = "Text fill spacing is too fine for the height of the text";

// Four coordinates per stroke. One render call at a time fills it (the callback runs no script
// code, so no render starts inside another); static, so that no error can leave it unreleased.
std::vector<float> gathered_strokes;
bool gathering_failed = false;

int32_t GatherStroke(float x1, float y1, float x2, float y2) {
  if (gathering_failed) return 0;
  try {
    gathered_strokes.insert(gathered_strokes.end(), {x1, y1, x2, y2});
  } catch (const std::bad_alloc&) {
    gathering_failed = true;
  }
  return 0;
}

template <typename Record>
bool MakeText(lua_State* L, Record* record) {
  if (record->TextAsSet == nullptr || record->TextAsSet[0] == '\0') return false;
  size_t length = std::strlen(record->TextAsSet);
  if (record->EvaluateVariableTags) {
    ExpandTokens(L, std::string_view(record->TextAsSet, length), true);
    size_t expanded_length = 0;
    const char* expanded = lua_tolstring(L, -1, &expanded_length);
    ReplaceWideText(&record->Text, expanded, expanded_length);
    lua_pop(L, 1);
  } else {
    ReplaceWideText(&record->Text, record->TextAsSet, length);
  }
  return record->Text[0] != u'\0';
}

// The text of UTF-16 units as UTF-8 (unpaired surrogates as U+FFFD).
std::string ToUtf8(std::u16string_view wide) {
  std::optional<std::string> utf8 = Utf16ToUtf8(wide);
  return utf8 ? *utf8 : std::string("\xEF\xBF\xBD");
}

// "U+00E9 'é'"; a control character by its code alone.
std::string DescribeCharacter(uint32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF) return code;
  std::u16string wide;
  if (c >= 0x10000) {
    wide = {char16_t(0xD800 + ((c - 0x10000) >> 10)), char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
  } else {
    wide = {char16_t(c)};
  }
  return std::string(code) + " '" + ToUtf8(wide) + "'";
}

// Notes for the host which character of the text the font lacks: the message cannot name it.
void NoteMissingCharacter(const char16_t* font, const char16_t* text) {
  uint32_t character = 0;
  int32_t position = 0;
  if (GetMissingCharacter(&character, &position) != 1) return;
  NoteErrorDetail(kRangeError, "the font '" + ToUtf8(font) + "' has no character " +
                                   DescribeCharacter(character) + ", character " +
                                   std::to_string(position) + " of the text '" + ToUtf8(text) +
                                   "'");
}

// Notes for the host which font was asked for and which the job has: the message cannot say.
void NoteUnknownFont(const char16_t* font) {
  std::string known;
  ListKnownFonts(
      [](const char* name, void* context) {
        std::string* list = static_cast<std::string*>(context);
        *list += (list->empty() ? "'" : ", '") + std::string(name) + "'";
      },
      &known);
  std::string asked = font != nullptr ? "the font '" + ToUtf8(font) + "' is not one of the job's"
                                      : "the text has no font set; the job's fonts are";
  if (font != nullptr) asked += " fonts";
  NoteErrorDetail(kFontError, known.empty() ? asked + (font != nullptr ? ": the job has none"
                                                                      : " none")
                                            : asked + ": " + known);
}

// The script error of a failed render. Every C++ object is gone before the error is raised.
void RaiseRenderError(lua_State* L, int32_t result, const char16_t* font, const char16_t* text) {
  const char* message = result == GLYPHANT_UNKNOWN_FONT ? kFontError
                        : result == GLYPHANT_FILL_TOO_FINE ? kFillError
                                                           : kRangeError;
  if (result == GLYPHANT_CHARACTER_MISSING) NoteMissingCharacter(font, text);
  if (result == GLYPHANT_UNKNOWN_FONT) NoteUnknownFont(font);
  RaiseScriptError(L, message);
}

template <typename Record>
void Render(lua_State* L, const Record* record,
            int32_t (*render)(const Record*, const double*, GlyphantStrokeCallback),
            Strokes* strokes) {
  if (record->FontName == nullptr) {
    NoteUnknownFont(nullptr);
    luaL_error(L, "%s", kFontError);
    return;
  }
  // The parameter block is made afresh for each call.
  const double parameters[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  gathered_strokes.clear();
  gathering_failed = false;
  int32_t result = render(record, parameters, GatherStroke);
  if (result != GLYPHANT_OK || gathering_failed) {
    gathered_strokes.clear();
    if (gathering_failed) luaL_error(L, "not enough memory");
    RaiseRenderError(L, result, record->FontName, record->Text);
    return;
  }
  size_t bytes = gathered_strokes.size() * sizeof(float);
  void* copy = lua_newuserdata(L, bytes > 0 ? bytes : 1);
  if (bytes > 0) std::memcpy(copy, gathered_strokes.data(), bytes);
  strokes->coordinates = static_cast<const float*>(copy);
  strokes->count = gathered_strokes.size() / 4;
  // A long text leaves a large buffer; it is not kept for the rest of the process.
  if (gathered_strokes.capacity() > (1u << 20)) {
    std::vector<float>().swap(gathered_strokes);
  } else {
    gathered_strokes.clear();
  }
}

}  // namespace

bool MakeTextToRender(lua_State* L, GlyphantHorizontalText* record) { return MakeText(L, record); }
bool MakeTextToRender(lua_State* L, GlyphantArcText* record) { return MakeText(L, record); }

void RenderStrokes(lua_State* L, const GlyphantHorizontalText* record, Strokes* strokes) {
  Render(L, record, RenderTextFromMemory, strokes);
}

void RenderStrokes(lua_State* L, const GlyphantArcText* record, Strokes* strokes) {
  Render(L, record, RenderRingTextFromMemory, strokes);
}

}  // namespace vantrel
