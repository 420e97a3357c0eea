// Glyphant on any font file. Input: a byte choosing horizontal or arc text, the font name to ask
// for (a length byte and the name), the text (a length byte and one byte per character), five
// layout numbers, then the font file, handed over as one font data block. Oracle: a render that
// does not succeed draws nothing, plain layout numbers give finite strokes, and the same render
// twice draws the same strokes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "glyphant/glyphant.h"

namespace {

using vantrel::fuzz::InputReader;

std::vector<float> g_strokes;

int32_t KeepStroke(float x1, float y1, float x2, float y2) {
  g_strokes.insert(g_strokes.end(), {x1, y1, x2, y2});
  return 0;
}

// Mostly a plain number, now and then any bits (then *plain becomes false).
float Number(InputReader& input, bool* plain) {
  uint8_t kind = input.Byte();
  if (kind < 0xF0) return (kind % 64 + 1) / 8.0f;
  *plain = false;
  return input.F32();
}

int32_t Render(bool arc, std::u16string& name, std::u16string& text, const float* n) {
  g_strokes.clear();
  if (arc) {
    GlyphantArcText t{};
    t.FontName = name.data();
    t.Text = text.data();
    t.CharacterGap = n[0];
    t.Height = n[1];
    t.Radius = n[2];
    t.StartAngle = n[3];
    t.Alignment = static_cast<int32_t>(n[4]) % 5;
    t.Direction = static_cast<int32_t>(n[4]) % 2;
    return RenderRingTextFromMemory(&t, nullptr, KeepStroke);
  }
  GlyphantHorizontalText t{};
  t.FontName = name.data();
  t.Text = text.data();
  t.CharacterGap = n[0];
  t.Height = n[1];
  t.ScaleX = n[2];
  t.ScaleY = n[3];
  t.X = n[4];
  return RenderTextFromMemory(&t, nullptr, KeepStroke);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader input(data, size);
  bool arc = input.Byte() & 1;
  std::u16string name = input.Text(input.Byte());
  std::u16string text = input.Text(input.Byte());
  float numbers[5];
  bool plain = true;
  for (float& n : numbers) n = Number(input, &plain);
  // The arc text takes its alignment and direction from the last number, as small integers.
  numbers[4] = std::isfinite(numbers[4]) ? std::fmod(std::fabs(numbers[4]), 8.0f) : 0;
  std::span<const uint8_t> file = input.Rest();
  std::vector<uint8_t> block(4 + file.size());
  uint32_t count = static_cast<uint32_t>(file.size());
  std::memcpy(block.data(), &count, 4);
  std::copy(file.begin(), file.end(), block.begin() + 4);

  ClearFontState();
  const void* blocks[] = {block.data()};
  int32_t usable = AddFontData(blocks, 1);
  FUZZ_CHECK(usable == 0 || usable == 1, "one block holds at most one usable font");

  int32_t result = Render(arc, name, text, numbers);
  FUZZ_CHECK(result == GLYPHANT_OK || result == GLYPHANT_UNKNOWN_FONT ||
                 result == GLYPHANT_CHARACTER_MISSING,
             "a render ends with a known result");
  FUZZ_CHECK(result == GLYPHANT_OK || g_strokes.empty(), "a failed render draws nothing");
  if (plain) {
    for (float v : g_strokes) FUZZ_CHECK(std::isfinite(v), "plain layouts give finite strokes");
  }
  std::vector<float> first = g_strokes;
  FUZZ_CHECK(Render(arc, name, text, numbers) == result, "a second render ends alike");
  FUZZ_CHECK(first.size() == g_strokes.size() &&
                 std::equal(first.begin(), first.end(), g_strokes.begin(),
                            [](float a, float b) { return a == b || (a != a && b != b); }),
             "a second render draws the same strokes");
  ClearFontState();
  return 0;
}
