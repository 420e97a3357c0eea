// FreeType as glyphant opens it on the first outline font: the functions glyphant calls, taken
// from libfreetype.so.6 at run time, so that a program that renders no outline text starts
// without FreeType and the libraries FreeType brings (libpng, zlib, brotli).
#ifndef GLYPHANT_FREETYPE_LIBRARY_H_
#define GLYPHANT_FREETYPE_LIBRARY_H_

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

namespace glyphant {

// FreeType's functions of the same names, without their FT_ prefix.
struct FreeTypeLibrary {
  decltype(&FT_Init_FreeType) Init_FreeType;
  decltype(&FT_Done_FreeType) Done_FreeType;
  decltype(&FT_New_Memory_Face) New_Memory_Face;
  decltype(&FT_Done_Face) Done_Face;
  decltype(&FT_Get_Sfnt_Name_Count) Get_Sfnt_Name_Count;
  decltype(&FT_Get_Sfnt_Name) Get_Sfnt_Name;
  decltype(&FT_Get_Postscript_Name) Get_Postscript_Name;
  decltype(&FT_Get_Sfnt_Table) Get_Sfnt_Table;
  decltype(&FT_Load_Char) Load_Char;
  decltype(&FT_Load_Glyph) Load_Glyph;
  decltype(&FT_Get_Char_Index) Get_Char_Index;
  decltype(&FT_Outline_Get_CBox) Outline_Get_CBox;
  decltype(&FT_Outline_Decompose) Outline_Decompose;
};

// Loaded on the first call (thread-safe) and kept for the life of the process; null when
// libfreetype.so.6 or one of the functions cannot be found.
const FreeTypeLibrary* FreeType();

}  // namespace glyphant

#endif  // GLYPHANT_FREETYPE_LIBRARY_H_
