// The one reader of job packages (layout in package_format.h), used by the runtime, by nested
// jobs and by the host tool.
//
// Open() checks the whole package before anything is taken from it: the directory and every
// section of a type that the runtime handles must lie inside the package, script texts must end
// with a NUL inside their section, font tables and the font blocks they point to must lie inside
// the package, and job settings sections must hold the words their version reads. After a
// successful Open() the accessors cannot read outside the package. Entries of other types are
// never read and are not checked.
//
// The reader does not copy the package: the caller keeps the bytes alive and unchanged while the
// reader, or anything it returned, is in use.
#ifndef VANTREL_FORMATS_PACKAGE_READER_H_
#define VANTREL_FORMATS_PACKAGE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/package_format.h"

namespace vantrel {

struct PackageEntry {
  uint32_t Type;
  uint32_t Id;
  uint32_t Offset;
  uint32_t Length;
};

// A job settings section decoded for its package version. Words that the version lacks take the
// values the version implies: versions 0 and 1 send the end signal and do not park; version 0
// switches the speed override off and leaves the override speed alone.
struct JobSettings {
  uint32_t ModeFlag = 0;
  uint32_t Units = 0;
  bool SpeedOverride = false;
  bool HasOverrideSpeed = false;  // false for version 0: OverrideSpeed is not to be applied
  float OverrideSpeed = 0;        // user units per second
  bool EndSignal = true;
  bool Park = false;
  float ParkX = 0, ParkY = 0, ParkZ = 0;  // user units
};

class PackageReader {
 public:
  PackageReader() = default;

  // Checks the package of `length` bytes at `data`. Returns true when it can be read; otherwise
  // returns false, sets *error to a one-line description, and the reader stays empty.
  // The magic is not tested (see IsPackageFile).
  bool Open(const uint8_t* data, size_t length, std::string* error);

  // Whether a file's bytes start with the package magic (a file must be at least 4 bytes).
  static bool IsPackageFile(const uint8_t* data, size_t length);

  const uint8_t* Base() const { return data_; }
  size_t Length() const { return length_; }
  uint32_t FormatVersion() const { return version_; }
  // The directory as it lies in the package, and its entry count.
  const uint8_t* Directory() const { return directory_; }
  size_t EntryCount() const { return entry_count_; }

  PackageEntry Entry(size_t index) const;  // index < EntryCount()

  // The bytes of an entry of a handled type (0 to 5) of this package.
  std::span<const uint8_t> Section(const PackageEntry& entry) const;
  // The text of a script entry, without its NUL.
  std::string_view ScriptText(const PackageEntry& entry) const;
  // Pointers to the font blocks of a font table entry, in table order (possibly none).
  std::vector<const uint8_t*> FontBlocks(const PackageEntry& entry) const;
  // The job settings of a type-0 entry, decoded for FormatVersion().
  JobSettings ReadJobSettings(const PackageEntry& entry) const;

  // The first entry of `type` whose Id is `id`; false when the package has none.
  bool FindImage(uint32_t type, uint32_t id, PackageEntry* found) const;

 private:
  bool CheckEntry(size_t index, const PackageEntry& entry, std::string* error) const;
  bool CheckFontTable(size_t index, const PackageEntry& entry, std::string* error) const;

  const uint8_t* data_ = nullptr;
  size_t length_ = 0;
  uint32_t version_ = 0;
  const uint8_t* directory_ = nullptr;
  size_t entry_count_ = 0;
};

}  // namespace vantrel

#endif  // VANTREL_FORMATS_PACKAGE_READER_H_
