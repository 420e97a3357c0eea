#include "host/font_listing.h"

#include "formats/coding.h"
#include "formats/package_builder.h"
#include "formats/package_format.h"
#include "formats/package_reader.h"
#include "glyphant/glyphant.h"
#include "host/job_options.h"
#include "host/tool_files.h"

namespace vantrel {
namespace {

void AppendName(const char* name, void* line) {
  std::string* text = static_cast<std::string*>(line);
  if (text->back() != ' ') *text += ", ";
  *text += '"' + std::string(name) + '"';
}

// One line for the font of block; false when the renderer cannot read it.
bool ListBlock(const std::string& source, const uint8_t* block, std::FILE* out) {
  std::string line = source + ": ";
  if (ListFontNames(block, AppendName, &line) < 0) return false;
  std::fprintf(out, "%s\n", line.c_str());
  return true;
}

bool ListPackage(const std::string& path, const PackageReader& reader, std::FILE* out,
                 std::string* error) {
  int number = 0;
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry = reader.Entry(i);
    if (entry.Type != kSectionFontTable) continue;
    for (const uint8_t* block : reader.FontBlocks(entry)) {
      std::string source = path + " font " + std::to_string(++number);
      if (!ListBlock(source, block, out)) {
        std::fprintf(out, "%s: not a font the renderer can read\n", source.c_str());
      }
    }
  }
  if (number == 0) *error = path + ": the package holds no fonts";
  return number > 0;
}

bool ListSource(const std::string& source, std::FILE* out, std::string* error) {
  Bytes bytes;
  std::string not_a_file;  // a bare name is looked up as an installed Hershey font below
  if (ReadInputFile(source, "", &bytes, &not_a_file)) {
    PackageReader reader;
    std::string why;
    if (bytes.size() >= 4 && DecodeFixed32(bytes.data()) == kPackageMagic) {
      if (!reader.Open(bytes.data(), bytes.size(), &why)) {
        *error = source + ": " + why;
        return false;
      }
      return ListPackage(source, reader, out, error);
    }
  }
  // A font file, or the name of an installed Hershey font, made into a block as a job gets it.
  Bytes content;
  if (!ReadFont(source, &content, error)) return false;
  Bytes block;
  AppendU32(&block, static_cast<uint32_t>(content.size()));
  block.insert(block.end(), content.begin(), content.end());
  return ListBlock(source, block.data(), out);  // ReadFont took only what the renderer reads
}

}  // namespace

bool ListFonts(const std::vector<std::string>& sources, std::FILE* out, std::string* error) {
  for (const std::string& source : sources) {
    if (!ListSource(source, out, error)) return false;
  }
  return true;
}

}  // namespace vantrel
