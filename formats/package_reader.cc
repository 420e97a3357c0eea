/*
 * Validates a job package in the caller's memory and then decodes parts of it on request. Open()
 * locates the directory from the trailer and passes each entry through CheckEntry(), which hands
 * font tables on to CheckFontTable(). The accessors repeat none of these checks, so they may be
 * called only after a successful Open() and with entries of that same package. A new read in an
 * accessor therefore needs a matching check here first.
 */
#include "formats/package_reader.h"

#include <cstring>

#include "formats/coding.h"

namespace vantrel {

namespace {

std::string Describe(const char* what) { return std::string("Invalid job package: ") + what; }

// Sections are numbered from 1 in messages, so index 0 is reported as section 1.
std::string DescribeEntry(size_t index, const PackageEntry& entry, const char* what) {
  return "Invalid job package: section " + std::to_string(index + 1) + " (type " +
         std::to_string(entry.Type) + ") " + what;
}

// Versions above 2 also get the count for version 2, but CheckEntry() has refused them before it
// asks.
size_t JobSettingsWords(uint32_t version) {
  switch (version) {
    case 0: return kJobSettingsWordsV0;
    case 1: return kJobSettingsWordsV1;
    default: return kJobSettingsWordsV2;
  }
}

// Relies on the handled types being numbered 0 to 5 without gaps.
bool IsHandledType(uint32_t type) { return type <= kSectionJobScript; }

}  // namespace

bool PackageReader::IsPackageFile(const uint8_t* data, size_t length) {
  return length >= 4 && DecodeFixed32(data) == kPackageMagic;
}

bool PackageReader::Open(const uint8_t* data, size_t length, std::string* error) {
  *this = PackageReader();
  // The minimum of 20 bytes covers both fixed reads below: the version word at 16 to 19 and the
  // trailer in the last 8 bytes.
  if (data == nullptr || length < kPackageMinimumLength) {
    *error = Describe("shorter than its header");
    return false;
  }
  // Offsets are 32-bit: a longer block could hold sections that no entry can reach, and the
  // arithmetic below relies on lengths that fit in 64 bits with room to spare.
  if (length > UINT32_MAX) {
    *error = Describe("longer than 4 GiB");
    return false;
  }
  uint64_t directory = DecodeFixed32(data + length - kPackageTrailerSize);
  // An offset equal to the length passes and gives an empty directory. This test must come before
  // the subtraction below, which would otherwise wrap to a huge entry count.
  if (directory > length) {
    *error = Describe("the section directory lies outside the package");
    return false;
  }
  // Checks run on a separate reader because CheckEntry() and Entry() need its fields filled in.
  // This object is assigned only once every entry has passed, so a failure at any point leaves it
  // empty.
  PackageReader checked;
  checked.data_ = data;
  checked.length_ = length;
  checked.version_ = DecodeFixed32(data + kPackageVersionOffset);
  checked.directory_ = data + directory;
  // The span includes the 8-byte trailer, which the division drops: one entry gives (16 + 8) / 16
  // = 1.
  checked.entry_count_ = (length - directory) / kPackageEntrySize;
  for (size_t i = 0; i < checked.entry_count_; ++i) {
    if (!checked.CheckEntry(i, checked.Entry(i), error)) return false;
  }
  *this = checked;
  return true;
}

bool PackageReader::CheckEntry(size_t index, const PackageEntry& entry,
                               std::string* error) const {
  // Unhandled types pass with any offset and length, so Section() must not be called on them.
  if (!IsHandledType(entry.Type)) return true;
  // The sum is taken in 64 bits. In 32 bits, offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10
  // and pass.
  if (uint64_t(entry.Offset) + entry.Length > length_) {
    *error = DescribeEntry(index, entry, "lies outside the package");
    return false;
  }
  const uint8_t* bytes = data_ + entry.Offset;
  switch (entry.Type) {
    case kSectionPrologueScript:
    case kSectionJobScript:
      // An empty script section fails here too, since it has no room for the NUL.
      if (std::memchr(bytes, 0, entry.Length) == nullptr) {
        *error = DescribeEntry(index, entry, "holds a script text that does not end within it");
        return false;
      }
      return true;
    case kSectionJobSettings:
      // The version is tested only when a settings section exists, as nothing else depends on it.
      // A longer section than the version needs is accepted.
      if (version_ > kMaxPackageVersion) {
        *error = Describe(("unknown format version " + std::to_string(version_)).c_str());
        return false;
      }
      if (entry.Length < JobSettingsWords(version_) * 4) {
        *error = DescribeEntry(index, entry, "is shorter than the job settings of its version");
        return false;
      }
      return true;
    case kSectionFontTable:
      return CheckFontTable(index, entry, error);
    default:
      // For images only the section bounds are checked; the records inside are not examined.
      return true;
  }
}

bool PackageReader::CheckFontTable(size_t index, const PackageEntry& entry,
                                   std::string* error) const {
  const uint8_t* bytes = data_ + entry.Offset;
  if (entry.Length < 4) {
    *error = DescribeEntry(index, entry, "is too short for a font table");
    return false;
  }
  uint32_t count = DecodeFixed32(bytes);
  // Dividing the room instead of multiplying the count avoids wrapping: 0x40000001 * 4 is 4 in 32
  // bits. A section of 8 bytes has room for one offset.
  if (count > (entry.Length - 4) / 4) {
    *error = DescribeEntry(index, entry, "counts more fonts than its font table holds");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t block = DecodeFixed32(bytes + 4 + 4 * size_t(i));
    // The order matters: the first half proves that the 4-byte count lies in the package before
    // the second half reads it.
    bool inside = block + kFontBlockHeaderSize <= length_ &&
                  block + kFontBlockHeaderSize + DecodeFixed32(data_ + block) <= length_;
    if (!inside) {
      *error = DescribeEntry(index, entry,
                             ("points font " + std::to_string(i + 1) + " outside the package")
                                 .c_str());
      return false;
    }
  }
  return true;
}

PackageEntry PackageReader::Entry(size_t index) const {
  const uint8_t* p = directory_ + index * kPackageEntrySize;
  return PackageEntry{DecodeFixed32(p + kEntryTypeOffset), DecodeFixed32(p + kEntryIdOffset),
                      DecodeFixed32(p + kEntryOffsetOffset), DecodeFixed32(p + kEntryLengthOffset)};
}

std::span<const uint8_t> PackageReader::Section(const PackageEntry& entry) const {
  return {data_ + entry.Offset, entry.Length};
}

std::string_view PackageReader::ScriptText(const PackageEntry& entry) const {
  const char* text = reinterpret_cast<const char*>(data_ + entry.Offset);
  // Stops at the first NUL, so any bytes after it in the section are not part of the text.
  return std::string_view(text, strnlen(text, entry.Length));
}

std::vector<const uint8_t*> PackageReader::FontBlocks(const PackageEntry& entry) const {
  const uint8_t* bytes = data_ + entry.Offset;
  // The count is used unchecked, both for the reservation and the loop, because CheckFontTable()
  // has bounded it by the section length. The pointers lead to each block's byte count, not to the
  // font data 4 bytes later.
  uint32_t count = DecodeFixed32(bytes);
  std::vector<const uint8_t*> blocks;
  blocks.reserve(count);
  for (uint32_t i = 0; i < count; ++i) blocks.push_back(data_ + DecodeFixed32(bytes + 4 + 4 * i));
  return blocks;
}

JobSettings PackageReader::ReadJobSettings(const PackageEntry& entry) const {
  const uint8_t* w = data_ + entry.Offset;
  // Both helpers take word indexes, not byte offsets: word 3, the override speed, is read at byte
  // 12.
  auto word = [w](size_t i) { return DecodeFixed32(w + 4 * i); };
  auto real = [w](size_t i) { return DecodeFloat32(w + 4 * i); };
  JobSettings settings;
  settings.ModeFlag = word(kSettingsModeFlag);
  settings.Units = word(kSettingsUnits);
  // Each version extends the one before, so version 2 runs both blocks. Words outside the version
  // are not read, since the section may end before them, and their fields keep the JobSettings
  // defaults.
  if (version_ >= 1) {
    settings.SpeedOverride = word(kSettingsSpeedOverride) != 0;
    settings.HasOverrideSpeed = true;
    settings.OverrideSpeed = real(kSettingsOverrideSpeed);
  }
  if (version_ >= 2) {
    settings.EndSignal = word(kSettingsEndSignal) != 0;
    settings.Park = word(kSettingsParkFlag) != 0;
    settings.ParkX = real(kSettingsParkX);
    settings.ParkY = real(kSettingsParkY);
    settings.ParkZ = real(kSettingsParkZ);
  }
  return settings;
}

bool PackageReader::FindImage(uint32_t type, uint32_t id, PackageEntry* found) const {
  // Scans in directory order, so the earliest of several entries with the same type and number is
  // returned. When there is no match, *found is left untouched.
  for (size_t i = 0; i < entry_count_; ++i) {
    PackageEntry entry = Entry(i);
    if (entry.Type == type && entry.Id == id) {
      *found = entry;
      return true;
    }
  }
  return false;
}

}  // namespace vantrel
