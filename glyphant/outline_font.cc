/*
 * Reads a scalable font from memory through FreeType and hands out its names, metrics and glyphs,
 * the glyphs as polylines in unscaled font units. Open builds the font, settles its names and cap
 * height, and yields null for data it cannot use. LoadGlyph has FreeType walk an outline through
 * MoveTo, LineTo, ConicTo and CubicTo, which share an OutlineSink and append to the caller's
 * glyph. Each face holds a reference to one common library that must outlive it. Only
 * SharedLibrary tests FreeType() for null; the other methods rely on its success.
 */
#include "glyphant/outline_font.h"

#include <ft2build.h>
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cmath>
#include <mutex>

#include "glyphant/freetype_library.h"

namespace glyphant {

namespace {

// One FreeType library for all faces; it lives as long as any face needs it, whatever the order
// in which static objects are destroyed.
std::shared_ptr<FT_LibraryRec_> SharedLibrary() {
  static std::mutex mutex;
  // Weak, so that the faces alone keep the library alive; once the last is gone, the next call
  // starts a new one.
  static std::weak_ptr<FT_LibraryRec_> shared;
  std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<FT_LibraryRec_> library = shared.lock();
  if (library) return library;
  const FreeTypeLibrary* ft = FreeType();
  FT_Library raw = nullptr;
  if (ft == nullptr || ft->Init_FreeType(&raw) != 0) return nullptr;
  // The deleter closes the library when the last reference goes. It can keep ft because the
  // function table is never freed.
  library.reset(raw, [ft](FT_Library l) { ft->Done_FreeType(l); });
  shared = library;
  return library;
}

// UTF-16BE name-table text to UTF-8.
std::string FromUtf16BigEndian(const FT_Byte* bytes, FT_UInt length) {
  std::string out;
  // Takes two bytes at a time; an odd byte at the end is dropped.
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    char32_t c = char32_t(bytes[i] << 8 | bytes[i + 1]);
    if (c >= 0xD800 && c < 0xE000) continue;  // names outside the basic plane are not matched
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | c >> 12));
      out.push_back(char(0x80 | (c >> 6 & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The full name (name ID 4) from the Windows or Macintosh records of the name table.
std::string FullNameOf(FT_Face face) {
  FT_UInt count = FreeType()->Get_Sfnt_Name_Count(face);
  std::string mac_name;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FreeType()->Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FULL_NAME) {
      continue;
    }
    if (name.platform_id == TT_PLATFORM_MICROSOFT) {
      // The first Microsoft record wins at once, while a Macintosh name is only remembered in case
      // no Microsoft one follows. The strings are not zero-terminated, hence the explicit lengths.
      return FromUtf16BigEndian(name.string, name.string_len);
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && mac_name.empty()) {
      mac_name.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
  }
  return mac_name;
}

// Collects one outline as polylines, flattening curves into chords.
struct OutlineSink {
  std::vector<std::vector<Point>>* paths;
  float tolerance;

  std::vector<Point>& Path() { return paths->back(); }
  Point Last() { return Path().back(); }
};

Point ToPoint(const FT_Vector* v) { return Point{float(v->x), float(v->y)}; }

// Chords enough that the curve's distance from them stays within tolerance: the deviation of a
// Bezier curve from n chords falls with n squared.
int ChordCount(float deviation, float tolerance) {
  if (deviation <= tolerance) return 1;
  // With deviation 50 and tolerance 2 the root of 25 gives 5 chords, each off by about 50 / 25 =
  // 2. The cap of 64 bounds the points per curve, even where the tolerance would ask for more.
  return std::clamp(int(std::ceil(std::sqrt(deviation / tolerance))), 1, 64);
}

float Distance(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }

int MoveTo(const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  // A contour that got no segment is a lone point and is dropped, so that each finished path has
  // at least two points. LoadGlyph does the same for the last contour, which no MoveTo follows.
  if (!sink->paths->empty() && sink->Path().size() < 2) sink->paths->pop_back();
  sink->paths->push_back({ToPoint(to)});
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->Path().push_back(ToPoint(to));
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  Point p0 = sink->Last(), p1 = ToPoint(control), p2 = ToPoint(to);
  // The farthest a quadratic curve strays from its single chord: a quarter of the length of p0 - 2
  // p1 + p2.
  float deviation = Distance({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y}) / 4;
  int n = ChordCount(deviation, sink->tolerance);
  // Starts at 1 because p0 already ends the path; at i = n, t is 1 and the point is p2 itself.
  for (int i = 1; i <= n; ++i) {
    float t = float(i) / float(n), u = 1 - t;
    sink->Path().push_back(Point{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                 u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* sink = static_cast<OutlineSink*>(user);
  Point p0 = sink->Last(), p1 = ToPoint(c1), p2 = ToPoint(c2), p3 = ToPoint(to);
  float d1 = Distance({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y});
  float d2 = Distance({p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y});
  // An upper bound for a cubic: its second derivative is at most 6 max(d1, d2), and the distance
  // from a chord at most an eighth of that, hence 0.75.
  int n = ChordCount(0.75f * std::max(d1, d2), sink->tolerance);
  for (int i = 1; i <= n; ++i) {
    float t = float(i) / float(n), u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    sink->Path().push_back(Point{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                 a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  return 0;
}

}  // namespace

struct OutlineFont::Impl {
  std::shared_ptr<FT_LibraryRec_> library;
  FT_Face face = nullptr;
};

OutlineFont::OutlineFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OutlineFont::~OutlineFont() {
  // Runs before impl_ is destroyed, so the face is closed while its reference still holds the
  // library open.
  if (impl_->face != nullptr) FreeType()->Done_Face(impl_->face);
}

std::unique_ptr<OutlineFont> OutlineFont::Open(const uint8_t* data, size_t size) {
  auto impl = std::make_unique<Impl>();
  impl->library = SharedLibrary();
  if (!impl->library || size == 0 || size > size_t(FT_LONG_MAX)) return nullptr;
  // FreeType reads from data without copying it, so the bytes must stay valid and unchanged for as
  // long as the font lives.
  if (FreeType()->New_Memory_Face(impl->library.get(), data, FT_Long(size), 0, &impl->face) !=
      0) {
    impl->face = nullptr;
    return nullptr;
  }
  FT_Face face = impl->face;
  // From here on the font owns the face, and the early return below closes it through the
  // destructor. The local face is needed because impl has been moved from.
  std::unique_ptr<OutlineFont> font(new OutlineFont(std::move(impl)));
  if (!FT_IS_SCALABLE(face) || face->family_name == nullptr || face->units_per_EM == 0) {
    return nullptr;
  }
  font->family_name_ = face->family_name;
  std::string full = FullNameOf(face);
  // Without a full name in the table one is put together, such as "DejaVu Sans" and "Bold" to
  // "DejaVu Sans Bold".
  if (full.empty() && face->style_name != nullptr) {
    full = font->family_name_ + " " + face->style_name;
  }
  if (!full.empty()) font->full_names_.push_back(full);
  if (const char* postscript = FreeType()->Get_Postscript_Name(face)) {
    font->full_names_.push_back(postscript);
  }

  float cap_height = 0;
  // The OS/2 table has sCapHeight only from version 2 on; otherwise the top of the H is measured,
  // in font units as well.
  if (auto* os2 = static_cast<TT_OS2*>(FreeType()->Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0) {
    cap_height = float(os2->sCapHeight);
  } else if (FreeType()->Load_Char(face, 'H', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
    FT_BBox box;
    FreeType()->Outline_Get_CBox(&face->glyph->outline, &box);
    cap_height = float(box.yMax);
  }
  if (cap_height <= 0) cap_height = float(face->ascender);
  // The last resort is positive because a zero units_per_EM was turned away above, so cap_height
  // always ends up above zero.
  if (cap_height <= 0) cap_height = float(face->units_per_EM);
  font->metrics_ = FontMetrics{cap_height, float(face->ascender), float(face->descender)};
  return font;
}

bool OutlineFont::HasCharacter(char32_t c) const {
  return FreeType()->Get_Char_Index(impl_->face, FT_ULong(c)) != 0;
}

bool OutlineFont::LoadGlyph(char32_t c, float tolerance, Glyph* glyph) const {
  FT_Face face = impl_->face;
  FT_UInt index = FreeType()->Get_Char_Index(face, FT_ULong(c));
  // Index 0 stands for a missing glyph, the same test as in HasCharacter; the caller's glyph is
  // left untouched.
  if (index == 0) return false;
  // Unscaled loading needs no size set on the face. The result goes to the face's one glyph slot,
  // which the next load overwrites.
  if (FreeType()->Load_Glyph(face, index,
                             FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    return false;
  }
  glyph->paths.clear();
  glyph->advance = float(face->glyph->metrics.horiAdvance);
  // A glyph without an outline still succeeds, with its advance and no paths.
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  // The lower limit keeps ChordCount from dividing by zero when the caller passes a tolerance of
  // 0.
  OutlineSink sink{&glyph->paths, std::max(tolerance, 1e-3f)};
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  if (FreeType()->Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return false;
  if (!glyph->paths.empty() && glyph->paths.back().size() < 2) glyph->paths.pop_back();
  return true;
}

}  // namespace glyphant
