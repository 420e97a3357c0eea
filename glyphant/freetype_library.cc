/*
 * Opens FreeType at run time and fills one table with its entry points, each looked up by name.
 * The first call of FreeType() does the work, and its outcome is kept even when it is null, so a
 * failed load is not tried again.
 */
#include "glyphant/freetype_library.h"

#include <dlfcn.h>

namespace glyphant {
namespace {

// Sets *function to the library's symbol name; false when it has none.
template <typename Function>
bool Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  return *function != nullptr;
}

const FreeTypeLibrary* Load() {
  // FreeType's soname: the ABI this code was compiled against.
  void* library = ::dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
  // The handle is not kept and never closed, since the table's pointers lead into the library
  // until the process ends.
  if (library == nullptr) return nullptr;
  static FreeTypeLibrary ft;
  bool found = Find(library, "FT_Init_FreeType", &ft.Init_FreeType) &&
               Find(library, "FT_Done_FreeType", &ft.Done_FreeType) &&
               Find(library, "FT_New_Memory_Face", &ft.New_Memory_Face) &&
               Find(library, "FT_Done_Face", &ft.Done_Face) &&
               Find(library, "FT_Get_Sfnt_Name_Count", &ft.Get_Sfnt_Name_Count) &&
               Find(library, "FT_Get_Sfnt_Name", &ft.Get_Sfnt_Name) &&
               Find(library, "FT_Get_Postscript_Name", &ft.Get_Postscript_Name) &&
               Find(library, "FT_Get_Sfnt_Table", &ft.Get_Sfnt_Table) &&
               Find(library, "FT_Load_Char", &ft.Load_Char) &&
               Find(library, "FT_Load_Glyph", &ft.Load_Glyph) &&
               Find(library, "FT_Get_Char_Index", &ft.Get_Char_Index) &&
               Find(library, "FT_Outline_Get_CBox", &ft.Outline_Get_CBox) &&
               Find(library, "FT_Outline_Decompose", &ft.Outline_Decompose);
  // The && chain stops at the first name not found and leaves the later members null, so a partly
  // filled table is not handed out.
  return found ? &ft : nullptr;
}

}  // namespace

const FreeTypeLibrary* FreeType() {
  static const FreeTypeLibrary* const library = Load();
  return library;
}

}  // namespace glyphant
