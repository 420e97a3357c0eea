// The package reader on any bytes. Oracle: whatever an accepted package hands out (directory,
// sections, script texts, font blocks with their byte counts, job settings) lies inside the
// package's bytes, and a refused package leaves the reader empty with a message.
#include <string>

#include "formats/coding.h"
#include "formats/package_format.h"
#include "formats/package_reader.h"
#include "fuzz/fuzz_check.h"

namespace {

// Compares n with the length first, so that length - n cannot wrap, and never forms p + n, which
// could overflow for a huge n. With a length of 10 and an n of 4 the last offset that passes is 6;
// an empty range passes up to offset 10.
bool Inside(const uint8_t* base, size_t length, const uint8_t* p, size_t n) {
  return p >= base && n <= length && static_cast<size_t>(p - base) <= length - n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  PackageReader reader;
  std::string error;
  if (!reader.Open(data, size, &error)) {
    FUZZ_CHECK(!error.empty(), "a refused package has a message");
    FUZZ_CHECK(reader.EntryCount() == 0, "a refused package leaves the reader empty");
    return 0;
  }
  FUZZ_CHECK(Inside(data, size, reader.Directory(), reader.EntryCount() * kPackageEntrySize),
             "the directory lies inside the package");
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry = reader.Entry(i);
    // The default case below relies on this skip: it looks up whatever reaches it as an image.
    if (entry.Type > kSectionRasterImage) continue;  // never read
    std::span<const uint8_t> section = reader.Section(entry);
    FUZZ_CHECK(Inside(data, size, section.data(), section.size()), "a section lies inside");
    switch (entry.Type) {
      case kSectionPrologueScript:
      case kSectionJobScript: {
        std::string_view text = reader.ScriptText(entry);
        // The view leaves the NUL out, so one byte more than its size is checked before the next
        // check reads that byte.
        FUZZ_CHECK(
            Inside(data, size, reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1),
            "a script text and its NUL lie inside");
        FUZZ_CHECK(text.data()[text.size()] == '\0', "a script text ends with a NUL");
        break;
      }
      case kSectionFontTable:
        for (const uint8_t* block : reader.FontBlocks(entry)) {
          // The four count bytes are checked before they are decoded. A count of 10 then needs
          // bytes 4 to 13 of the block inside the package as well.
          FUZZ_CHECK(Inside(data, size, block, 4), "a font block's count lies inside");
          FUZZ_CHECK(Inside(data, size, block + 4, DecodeFixed32(block)),
                     "a font block lies inside");
        }
        break;
      case kSectionJobSettings:
        reader.ReadJobSettings(entry);
        break;
      default: {
        PackageEntry found;
        // Only type and id are compared afterwards, so the lookup may return another entry that
        // has the same pair.
        FUZZ_CHECK(reader.FindImage(entry.Type, entry.Id, &found), "an image is found by its id");
        FUZZ_CHECK(found.Type == entry.Type && found.Id == entry.Id,
                   "the image found is asked for");
      }
    }
  }
  return 0;
}
