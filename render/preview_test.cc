#include "render/preview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using krxsim::HeadMove;
using krxsim::MoveKind;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An SVG is written in place, behind room kept for its header: whatever the file held before
// is replaced whole, and a header longer than the room (millimetres made huge by a calibration
// no machine has) moves the paths up instead of overwriting them.
TEST(PreviewTest, AnSvgWrittenInPlaceIsWholeWhateverTheHeaderNeeds) {
  const fs::path dir = fs::temp_directory_path() / ("vantrel_preview_test." +
                                                    std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    double bits_per_mm;
    std::string before;  // the file's text before, if it exists
  } cases[] = {
      {"new file", 500, ""},
      {"longer file before", 500, std::string(100000, 'x')},
      {"header beyond the room", 1e-250, "old"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / "p.svg";
    fs::remove(path);
    if (!c.before.empty()) std::ofstream(path) << c.before;
    MoveSpool spool;
    std::string error;
    ASSERT_TRUE(spool.Open(&error)) << error;
    for (int16_t i = 0; i < 50; ++i) spool.Add(HeadMove{MoveKind::kMark, i, 0, i, 100});
    PreviewOptions options;
    options.calibration = {c.bits_per_mm, c.bits_per_mm};
    ASSERT_EQ(WritePreview(&spool, path.string(), options, &error), DrawResult::kDrawn)
        << c.name << ": " << error;
    const std::string svg = Read(path);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << c.name;
    EXPECT_EQ(svg.find("xxxx"), std::string::npos) << c.name;
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n") << c.name;
    EXPECT_EQ(svg.find("old"), std::string::npos) << c.name;
    EXPECT_EQ(svg.find('\0'), std::string::npos) << c.name;
    size_t paths = 0;
    for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) {
      ++paths;
    }
    EXPECT_EQ(paths, 1u) << c.name;  // the 50 marks, in one path
  }
  fs::remove_all(dir);
}

// A preview dropped without Finish (a run that ends in a setup error): before any move came,
// the file is as it was; once paths went into it, it still gets its header and is a picture.
TEST(PreviewTest, AnSvgDroppedWithoutFinishIsTheOldFileOrAWholePicture) {
  const fs::path path = fs::temp_directory_path() / ("vantrel_preview_drop." +
                                                     std::to_string(getpid()) + ".svg");
  for (bool moves : {false, true}) {
    std::ofstream(path) << "old";
    MoveSpool spool;
    std::string error;
    ASSERT_TRUE(spool.Open(&error)) << error;
    std::unique_ptr<PreviewWriter> writer = StartPreview(&spool, path.string(), {}, &error);
    ASSERT_NE(writer, nullptr) << error;
    if (moves) {
      spool.Add(HeadMove{MoveKind::kMark, 0, 0, 100, 100});
      spool.Close();
      // The paths are in the file once it is longer than the header's room (a guard, not a
      // measure: it only keeps a broken writer from hanging the test).
      for (int i = 0; i < 20000 && fs::file_size(path) <= 2048; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GT(fs::file_size(path), 2048u);
    }
    writer.reset();
    const std::string svg = Read(path);
    if (!moves) {
      EXPECT_EQ(svg, "old");
      continue;
    }
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<path"), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  }
  fs::remove(path);
}

}  // namespace
}  // namespace vantrel
