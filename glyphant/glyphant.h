/* Glyphant: the text renderer. It holds the fonts of the running job and renders text as straight
 * strokes handed to a callback.
 *
 * Fonts come from the job package as font data blocks: a little-endian u32 byte count followed by
 * that many bytes of one font file, either
 *   - a TrueType or OpenType file (read with FreeType), known by its family name, its full name
 *     (family and style) and its PostScript name; or
 *   - a Hershey single-stroke font: the line "HERSHEY:<name>\n" followed by the text of a .jhf
 *     file whose glyphs are the characters from U+0020 on, in file order; known by <name>.
 * Names are matched without regard to ASCII case. A block that is neither is ignored.
 *
 * Threads: every operation is called from one thread at a time (the job thread); the stroke
 * callback runs on that thread inside the render call. */
#ifndef GLYPHANT_GLYPHANT_H_
#define GLYPHANT_GLYPHANT_H_

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#include <uchar.h>
#endif

#define GLYPHANT_EXPORT __attribute__((visibility("default")))
#define GLYPHANT_HERSHEY_TAG "HERSHEY:"

#ifdef __cplusplus
extern "C" {
#endif

/* Render results. */
enum {
  GLYPHANT_OK = 0,
  GLYPHANT_UNKNOWN_FONT = 1,      /* no font of the record's name is known */
  GLYPHANT_CHARACTER_MISSING = 2, /* a character lies outside the font's range; nothing drawn */
  GLYPHANT_FILL_TOO_FINE = 3,     /* a letter's fill would take too many lines; nothing drawn */
};

/* The fill of a text in an outline font: hatch lines FillSpacing apart (the caller's units; 0 or
 * less, or a single-stroke Hershey font: no fill) at FillAngle radians from the baseline (each
 * letter's baseline for arc text), inside each letter by the even-odd rule so that its holes stay
 * open. Each letter's lines come nearest first from where the pen is, then its outlines when
 * FillOutline is true. Zero bytes (a record made by memset) mean no fill. */
typedef struct GlyphantFill {
  float FillSpacing;
  float FillAngle;
  bool FillOutline;
} GlyphantFill;

/* Horizontal text: the record the script engine's text object holds, handed over in place. The
 * text starts at (X, Y) on its baseline and runs along +x; Y grows upward. Height is the height
 * of the capital letters; ScaleX and ScaleY stretch the glyphs; CharacterGap is added after every
 * character. Angle and Elevation are applied by the caller through its transform and ignored. */
typedef struct GlyphantHorizontalText {
  char16_t* FontName; /* zero-terminated UTF-16, or null */
  float CharacterGap;
  float Height;
  float ScaleX;
  float ScaleY;
  uint32_t Reserved1;
  char16_t* Text; /* zero-terminated UTF-16 text to render, or null */
  float X;
  float Y;
  uint8_t Reserved2[32];
  float Elevation;
  float Angle; /* radians */
  bool EvaluateVariableTags;
  char* TextAsSet; /* zero-terminated UTF-8, or null */
  GlyphantFill Fill; /* after the fixed fields, so that their places stay */
} GlyphantHorizontalText;

/* Alignment of arc text: which line of the text lies on the circle. */
enum {
  GLYPHANT_ALIGN_BASELINE = 0,
  GLYPHANT_ALIGN_ASCENDER = 1,
  GLYPHANT_ALIGN_DESCENDER = 2,
  GLYPHANT_ALIGN_CENTER = 3, /* halfway between ascender and descender */
};

/* Arc text along the circle of (CenterX, CenterY) and Radius, starting at StartAngle (radians,
 * counter-clockwise from +x). Direction 0 runs clockwise with the tops of the letters outward
 * (text over the top of a circle); 1 runs counter-clockwise with the tops toward the centre. */
typedef struct GlyphantArcText {
  char16_t* FontName;
  float CharacterGap;
  float Height;
  char16_t* Text;
  float StartAngle;
  int32_t Alignment;
  int32_t Direction;
  float CenterX;
  float CenterY;
  float Radius;
  float Elevation;
  bool EvaluateVariableTags;
  char* TextAsSet;
  GlyphantFill Fill;
} GlyphantArcText;

/* Receives one straight stroke from (x1, y1) to (x2, y2) in the caller's units; returns 0.
 * Consecutive strokes of one outline or pen path share their end points. */
typedef int32_t (*GlyphantStrokeCallback)(float x1, float y1, float x2, float y2);

/* Forgets every font and every saved font state. */
GLYPHANT_EXPORT int32_t ClearFontState(void);
/* Makes the fonts of `count` blocks known until ClearFontTable. The caller keeps the blocks
 * (not the array) valid and unchanged until then. Returns how many blocks held a usable font. */
GLYPHANT_EXPORT int32_t AddFontData(const void* const* blocks, int32_t count);
/* Forgets every font of the current state: those added since it began and those it took over
 * from the state that PushFontState saved (which PopFontState brings back). */
GLYPHANT_EXPORT int32_t ClearFontTable(void);
/* Saves the current font state; the fonts stay known until the nested job clears them. */
GLYPHANT_EXPORT int32_t PushFontState(void);
/* Brings back the state saved by the matching PushFontState. Returns 0, or 1 when none is
 * saved (the state is left as it is). */
GLYPHANT_EXPORT int32_t PopFontState(void);
/* The nine doubles of `parameters` are accepted and not used; they may be null. Strokes are
 * handed to `stroke` only when the whole text can be rendered. */
GLYPHANT_EXPORT int32_t RenderTextFromMemory(const GlyphantHorizontalText* text,
                                             const double* parameters,
                                             GlyphantStrokeCallback stroke);
GLYPHANT_EXPORT int32_t RenderRingTextFromMemory(const GlyphantArcText* text,
                                                 const double* parameters,
                                                 GlyphantStrokeCallback stroke);

/* After a render that returned GLYPHANT_CHARACTER_MISSING: the code point of the first character
 * of the text that the font lacks and its position in the text (1 for the first character,
 * counting characters, not UTF-16 units). Returns 1 then, or 0 (nothing written) when the last
 * render returned anything else. */
GLYPHANT_EXPORT int32_t GetMissingCharacter(uint32_t* character, int32_t* position);

/* Receives one name of a font, zero-terminated UTF-8. */
typedef void (*GlyphantNameCallback)(const char* name, void* context);
/* Hands `name` every name by which the font of `block` (a block as AddFontData takes it) would be
 * known, the family name first, without adding the font. Returns how many names it gave, or -1
 * when the block holds no font that can be read. */
GLYPHANT_EXPORT int32_t ListFontNames(const void* block, GlyphantNameCallback name,
                                      void* context);
/* Hands `name` the family name of every font the current state knows, in the order they were
 * added. Returns how many it gave. */
GLYPHANT_EXPORT int32_t ListKnownFonts(GlyphantNameCallback name, void* context);

#ifdef __cplusplus
}
#endif

#endif /* GLYPHANT_GLYPHANT_H_ */
