#include "formats/package_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "formats/coding.h"
#include "formats/package_builder.h"

namespace vantrel {
namespace {

// A package made by hand: header words, then the given body, then a directory of `entries`
// and the trailer. `directory_override` replaces the directory offset word when set.
struct HandPackage {
  uint32_t version = 2;
  Bytes body;  // placed at offset 20
  std::vector<PackageEntry> entries;
  bool override_directory = false;
  uint32_t directory = 0;

  Bytes Make() const {
    Bytes out;
    AppendU32(&out, kPackageMagic);
    AppendU32(&out, 0);
    AppendU32(&out, 0);
    AppendU32(&out, 0);
    AppendU32(&out, version);
    out.insert(out.end(), body.begin(), body.end());
    uint32_t d = uint32_t(out.size());
    for (const PackageEntry& e : entries) {
      AppendU32(&out, e.Type);
      AppendU32(&out, e.Id);
      AppendU32(&out, e.Offset);
      AppendU32(&out, e.Length);
    }
    AppendU32(&out, override_directory ? directory : d);
    AppendU32(&out, 0xDEADBEEF);  // the last word is never read
    return out;
  }
};

constexpr uint32_t kBody = 20;

TEST(PackageReaderTest, ReadsHandMadePackage) {
  HandPackage p;
  p.version = 1;
  // Body: settings (4 words) at 20, job script "x=1\0" at 36, prologue "p\0\0\0" at 40.
  AppendU32(&p.body, 1);           // mode flag
  AppendU32(&p.body, 2);           // millimetres
  AppendU32(&p.body, 1);           // speed override
  AppendF32(&p.body, 250.0f);      // override speed
  for (char c : std::string("x=1")) p.body.push_back(uint8_t(c));
  p.body.push_back(0);
  p.body.insert(p.body.end(), {'p', 0, 0, 0});
  p.entries = {{0, 0, kBody, 16}, {5, 0, kBody + 16, 4}, {4, 0, kBody + 20, 4}, {77, 0, 0, 0}};
  Bytes bytes = p.Make();

  PackageReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.FormatVersion(), 1u);
  ASSERT_EQ(reader.EntryCount(), 4u);
  EXPECT_EQ(reader.Base(), bytes.data());
  EXPECT_EQ(reader.Directory(), bytes.data() + kBody + 24);

  PackageEntry settings = reader.Entry(0);
  EXPECT_EQ(settings.Type, 0u);
  JobSettings s = reader.ReadJobSettings(settings);
  EXPECT_EQ(s.ModeFlag, 1u);
  EXPECT_EQ(s.Units, 2u);
  EXPECT_TRUE(s.SpeedOverride);
  EXPECT_TRUE(s.HasOverrideSpeed);
  EXPECT_EQ(s.OverrideSpeed, 250.0f);
  // Version 1 has no end-signal or park words: the signal is sent and nothing parks.
  EXPECT_TRUE(s.EndSignal);
  EXPECT_FALSE(s.Park);

  EXPECT_EQ(reader.ScriptText(reader.Entry(1)), "x=1");
  EXPECT_EQ(reader.ScriptText(reader.Entry(2)), "p");
  EXPECT_EQ(reader.Entry(3).Type, 77u);
}

TEST(PackageReaderTest, VersionZeroSettingsSwitchOverrideOff) {
  HandPackage p;
  p.version = 0;
  AppendU32(&p.body, 0);
  AppendU32(&p.body, 1);
  p.entries = {{0, 0, kBody, 8}};
  Bytes bytes = p.Make();
  PackageReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  JobSettings s = reader.ReadJobSettings(reader.Entry(0));
  EXPECT_EQ(s.Units, 1u);
  EXPECT_FALSE(s.SpeedOverride);
  EXPECT_FALSE(s.HasOverrideSpeed);
  EXPECT_TRUE(s.EndSignal);
  EXPECT_FALSE(s.Park);
}

TEST(PackageReaderTest, EntryCountIsIntegerDivisionOfTheDirectorySpan) {
  // The directory offset may point anywhere up to the end; the span to the end, trailer
  // included, divided by 16 is the count. At offset 20 the one entry is the body's two words
  // (an ignored type) and the trailer.
  HandPackage p;
  AppendU32(&p.body, 9);
  AppendU32(&p.body, 0);
  p.override_directory = true;
  for (uint32_t directory : {kBody, kBody + 4, kBody + 8}) {
    p.directory = directory;
    Bytes bytes = p.Make();  // 20 + 8 + trailer 8 = 36 bytes
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(reader.EntryCount(), (bytes.size() - directory) / 16) << directory;
  }
  // A directory that starts at the very end is empty, not an error.
  p.directory = 36;
  Bytes bytes = p.Make();
  PackageReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.EntryCount(), 0u);
}

TEST(PackageReaderTest, MagicIsTestedOnlyForFiles) {
  HandPackage p;
  Bytes bytes = p.Make();
  EXPECT_TRUE(PackageReader::IsPackageFile(bytes.data(), bytes.size()));
  bytes[0] ^= 1;
  EXPECT_FALSE(PackageReader::IsPackageFile(bytes.data(), bytes.size()));
  PackageReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  const uint8_t three[] = {0xB2, 0x90, 0x1A};
  EXPECT_FALSE(PackageReader::IsPackageFile(three, 3));
}

struct BadPackageCase {
  const char* name;
  HandPackage package;
  size_t truncate_to;  // 0: keep the whole package
  const char* error_part;
};

HandPackage WithEntries(Bytes body, std::vector<PackageEntry> entries, uint32_t version = 2) {
  HandPackage p;
  p.version = version;
  p.body = std::move(body);
  p.entries = std::move(entries);
  return p;
}

HandPackage WithDirectory(uint32_t directory) {
  HandPackage p;
  p.override_directory = true;
  p.directory = directory;
  return p;
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t w : words) AppendU32(&out, w);
  return out;
}

TEST(PackageReaderTest, RejectsPackagesThatReachOutside) {
  const BadPackageCase cases[] = {
      {"shorter than a header", HandPackage{}, 19, "shorter than its header"},
      {"directory past the end", WithDirectory(29), 0, "directory lies outside"},
      // (length - D) would wrap to a huge count in 32-bit arithmetic.
      {"directory count overflow", WithDirectory(0xFFFFFFF0u), 0, "directory lies outside"},
      {"section past the end", WithEntries({}, {{5, 0, kBody, 40}}), 0, "lies outside"},
      // Offset + length wraps around in 32 bits.
      {"section offset wraps", WithEntries({}, {{1, 0, 0xFFFFFFF0u, 0x20}}), 0, "lies outside"},
      {"script without NUL", WithEntries({'a', '=', '1', ' '}, {{5, 0, kBody, 4}}), 0,
       "does not end within it"},
      // The NUL lies in the package, but after the section's end.
      {"script NUL after section", WithEntries({'a', '=', '1', 0}, {{4, 0, kBody, 3}}), 0,
       "does not end within it"},
      {"empty script section", WithEntries({}, {{4, 0, kBody, 0}}), 0, "does not end within it"},
      {"font table too short", WithEntries(Words({0}), {{3, 0, kBody, 3}}), 0,
       "too short for a font table"},
      // 0x40000001 offsets of 4 bytes wrap past 32 bits.
      {"font count overflow", WithEntries(Words({0x40000001u, kBody}), {{3, 0, kBody, 8}}), 0,
       "counts more fonts"},
      {"font offset outside", WithEntries(Words({1, 0x10000}), {{3, 0, kBody, 8}}), 0,
       "points font 1 outside"},
      // Block header inside, its byte count running past the end.
      {"font block runs out", WithEntries(Words({2, kBody + 12, kBody + 16, 0, 500}),
                                          {{3, 0, kBody, 12}}),
       0, "points font 2 outside"},
      {"settings short for version 2", WithEntries(Words({0, 1, 0, 0}), {{0, 0, kBody, 16}}), 0,
       "shorter than the job settings"},
      {"settings short for version 0", WithEntries(Words({0}), {{0, 0, kBody, 4}}, 0), 0,
       "shorter than the job settings"},
      {"settings of unknown version", WithEntries(Words({0, 1}), {{0, 0, kBody, 8}}, 3), 0,
       "unknown format version 3"},
  };
  for (const BadPackageCase& c : cases) {
    Bytes bytes = c.package.Make();
    if (c.truncate_to != 0) bytes.resize(c.truncate_to);
    PackageReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(bytes.data(), bytes.size(), &error)) << c.name;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(reader.EntryCount(), 0u) << c.name;
  }
}

TEST(PackageReaderTest, IgnoresEntriesOfOtherTypesAndVersionsWithoutSettings) {
  // An entry the runtime never reads may point anywhere; a version the reader does not know
  // matters only to a settings section.
  HandPackage p = WithEntries({}, {{9, 0, 0xFFFFFF00u, 0x1000}}, 7);
  Bytes bytes = p.Make();
  PackageReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(reader.FormatVersion(), 7u);
  EXPECT_EQ(reader.EntryCount(), 1u);
}

TEST(PackageReaderTest, FontBlocksPointIntoThePackage) {
  // Table at 20: two fonts; block 1 at 32 (3 bytes), block 2 at 40 (0 bytes, ends the body).
  HandPackage p = WithEntries(Words({2, kBody + 12, kBody + 20}), {{3, 0, kBody, 12}});
  AppendU32(&p.body, 3);
  p.body.insert(p.body.end(), {'a', 'b', 'c', 0});
  AppendU32(&p.body, 0);
  Bytes bytes = p.Make();
  PackageReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(bytes.data(), bytes.size(), &error)) << error;
  std::vector<const uint8_t*> blocks = reader.FontBlocks(reader.Entry(0));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], bytes.data() + kBody + 12);
  EXPECT_EQ(DecodeFixed32(blocks[0]), 3u);
  EXPECT_EQ(blocks[0][4], 'a');
  EXPECT_EQ(blocks[1], bytes.data() + kBody + 20);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Whatever the bytes, Open either refuses them or every accessor stays inside them: damaged
// copies of a package with every handled section type, read under the address sanitizer.
TEST(PackageReaderTest, DamagedPackagesNeverReadOutside) {
  PackageBuilder builder(2);
  builder.AddJobSettings(JobSettings{});
  builder.AddPrologueScript("p = 1");
  builder.AddFontTable({Bytes{1, 2, 3, 4, 5, 6}, Bytes{7}});
  builder.AddVectorImage(1, Bytes(24, 0xB0));
  builder.AddRasterImage(2, Bytes(16, 0xD1));
  builder.AddJobScript("image.line(0, 0, 1, 1)");
  const Bytes original = builder.Finish();

  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  size_t opened = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = original;
    int damage = 1 + int(next() % 4);
    for (int d = 0; d < damage; ++d) {
      size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = uint8_t(next()); break;
        case 1: bytes[at] ^= uint8_t(1u << (next() % 8)); break;
        default: bytes.resize(std::max<size_t>(at, 1)); break;
      }
    }
    PackageReader reader;
    std::string error;
    if (!reader.Open(bytes.data(), bytes.size(), &error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++opened;
    size_t touched = 0;
    for (size_t i = 0; i < reader.EntryCount(); ++i) {
      PackageEntry e = reader.Entry(i);
      if (e.Type > kSectionJobScript) continue;
      for (uint8_t b : reader.Section(e)) touched += b;
      if (e.Type == kSectionPrologueScript || e.Type == kSectionJobScript) {
        touched += reader.ScriptText(e).size();
      } else if (e.Type == kSectionFontTable) {
        for (const uint8_t* block : reader.FontBlocks(e)) {
          uint32_t size = DecodeFixed32(block);
          for (uint32_t k = 0; k < size; ++k) touched += block[4 + k];
        }
      } else if (e.Type == kSectionJobSettings) {
        touched += reader.ReadJobSettings(e).Units;
      }
    }
    (void)touched;
  }
  // Damage in sections and unread header words leaves many packages readable.
  EXPECT_GT(opened, 100u);
}

}  // namespace
}  // namespace vantrel
