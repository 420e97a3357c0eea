// The measuring members against what image.text then marks, filled text through image.text, and
// what the debug console says of a character that a font lacks: jobs with DejaVu Sans and the
// Hershey rowmans in their font table.
#include "engine/extensions/text_measuring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "formats/command_format.h"
#include "glyphant/glyphant.h"
#include "glyphant/test_fonts.h"

namespace vantrel {
namespace {

struct Box {
  double left = 1e30, bottom = 1e30, right = -1e30, top = -1e30;
};

// The box of every mark's two ends, in millimetres at the default 500 bits/mm.
Box MarkedBox(const std::vector<CommandRecord>& records) {
  Box box;
  int x = 0, y = 0;
  auto add = [&box](int bx, int by) {
    box.left = std::min(box.left, bx / 500.0);
    box.right = std::max(box.right, bx / 500.0);
    box.bottom = std::min(box.bottom, by / 500.0);
    box.top = std::max(box.top, by / 500.0);
  };
  for (const CommandRecord& r : records) {
    if (r.code == kCmdMark) {
      add(x, y);
      add(r.x, r.y);
    }
    if (r.code == kCmdJump || r.code == kCmdMark) x = r.x, y = r.y;
  }
  return box;
}

size_t MarkCount(const std::vector<CommandRecord>& records) {
  return size_t(std::count_if(records.begin(), records.end(),
                              [](const CommandRecord& r) { return r.code == kCmdMark; }));
}

class TextMeasuringTest : public ::testing::Test {
 protected:
  JobOutcome Run(const std::string& script) {
    PackageBuilder builder;
    std::string dejavu = glyphant::ReadWholeFile(glyphant::kDejaVuSans);
    std::string rowmans = std::string(GLYPHANT_HERSHEY_TAG) + "rowmans\n" +
                          glyphant::ReadWholeFile(glyphant::kRomanSimplex);
    builder.AddFontTable({Bytes(dejavu.begin(), dejavu.end()), Bytes(rowmans.begin(), rowmans.end())});
    builder.AddJobScript("setunits(units.millimeters) " + script);
    JobOutcome outcome = harness_.RunJob(builder.Finish());
    EXPECT_EQ(outcome.decode_error, "");
    return outcome;
  }

  JobHarness harness_;
};

// The script reports the measured box, then marks the text; the marks' box agrees within the
// truncation of each end to whole bits.
TEST_F(TextMeasuringTest, MeasuredBoxIsTheMarkedBox) {
  const char* const objects[] = {
      "t = text.horizontal() t.font = 'DejaVu Sans' t.text = 'Hgj' t.height = 5 t.x = -12 "
      "t.y = 3",
      "t = text.horizontal() t.font = 'DejaVu Sans' t.text = 'Ag' t.height = 4 t.x = 2 t.y = -1 "
      "t.angle = 30 t.scalex = 1.5 t.charactergap = 0.7",
      "t = text.horizontal() t.font = 'rowmans' t.text = '[n]/[YYYY]' t.height = 3 n = 'x7'",
      "t = text.horizontal() t.font = 'DejaVu Sans' t.text = 'ring' t.height = 3 "
      "t.fillspacing = 0.1 t.filloutline = false",
      "t = text.arc() t.font = 'rowmans' t.text = 'ARC TEXT' t.height = 3 t.radius = 15 "
      "t.centerx = 4 t.startangle = 150",
  };
  for (const char* object : objects) {
    JobOutcome outcome = Run(std::string(object) +
                             "\nlocal b = t.markedbox\n"
                             "report(b.left .. ' ' .. b.bottom .. ' ' .. b.right .. ' ' .. b.top)\n"
                             "report(t.MarkedWidth .. ' ' .. t.markedheight)\n"
                             "image.text(t)\n");
    ASSERT_EQ(outcome.messages.size(), 2u) << object;
    Box measured;
    ASSERT_EQ(std::sscanf(outcome.messages[0].c_str(), "[2,-1]%lf %lf %lf %lf", &measured.left,
                          &measured.bottom, &measured.right, &measured.top),
              4)
        << outcome.messages[0];
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(outcome.messages[1].c_str(), "[2,-1]%lf %lf", &width, &height), 2);
    EXPECT_NEAR(width, measured.right - measured.left, 1e-5) << object;
    EXPECT_NEAR(height, measured.top - measured.bottom, 1e-5) << object;
    Box marked = MarkedBox(outcome.records);
    // A filled text without its outline pass marks inside its outlines, by up to one spacing.
    const double tolerance = std::string(object).find("fillspacing") != std::string::npos ? 0.1 : 0.004;
    EXPECT_NEAR(marked.left, measured.left, tolerance) << object;
    EXPECT_NEAR(marked.bottom, measured.bottom, tolerance) << object;
    EXPECT_NEAR(marked.right, measured.right, tolerance) << object;
    EXPECT_NEAR(marked.top, measured.top, tolerance) << object;
  }
}

TEST_F(TextMeasuringTest, MeasuringMarksNothingAndIsReadOnly) {
  struct Case {
    std::string script;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"local t = text.horizontal() t.x = 3 t.y = 4 local b = t.markedbox\n"
       "report(t.markedwidth .. ' ' .. t.markedheight .. ' ' .. b.left .. ' ' .. b.top)",
       {"[2,-1]0 0 3 4"}},
      {"local t = text.arc() t.centerx = -2 t.text = '' report(t.markedbox.right)",
       {"[2,-1]-2"}},
      {"local t = text.horizontal()\nt.markedwidth = 3", {"[1,2] 'markedwidth' is read only member of 'Text'"}},
      {"local t = text.arc()\nt.MarkedBox = {}", {"[1,2] 'MarkedBox' is read only member of 'ArcText'"}},
      {"local t = text.horizontal() t.text = 'a'\nlocal w = t.markedwidth",
       {"[1,2] Font name is not correct or it is not embedded"}},
      {"local t = text.horizontal() t.text = 'a' t.font = 'Nothing'\nlocal w = t.markedwidth",
       {"[1,2] Font name is not correct or it is not embedded"}},
      {"local t = text.horizontal() t.text = 'a' t.font = 'rowmans' t.fillspacing = 1\n"
       "report(tostring(t.markedheight > 0))",
       {"[2,-1]true"}},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, c.messages) << c.script;
    EXPECT_EQ(MarkCount(outcome.records), 0u) << c.script;
  }
}

// Filled outline text: hatch lines inside the letters, with or without the outline pass; a
// Hershey font has no areas and marks as it always did.
TEST_F(TextMeasuringTest, FillHatchesOutlineFontsOnly) {
  auto marks = [this](const std::string& font, const std::string& fill) {
    JobOutcome outcome = Run("local t = text.horizontal() t.font = '" + font +
                             "' t.text = 'O8' t.height = 5 " + fill + "\nimage.text(t)");
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages[0];
    return MarkCount(outcome.records);
  };
  const size_t outline = marks("DejaVu Sans", "");
  const size_t filled = marks("DejaVu Sans", "t.fillspacing = 0.05");
  const size_t hatch_only = marks("DejaVu Sans", "t.fillspacing = 0.05 t.filloutline = false");
  EXPECT_EQ(filled, outline + hatch_only);
  EXPECT_GT(hatch_only, 2 * 5 / 0.05);  // at least one line a spacing across each letter
  EXPECT_EQ(marks("DejaVu Sans", "t.fillspacing = 0.05 t.fillangle = 45") > outline, true);
  EXPECT_EQ(marks("rowmans", "t.fillspacing = 0.05"), marks("rowmans", ""));
  JobOutcome dense = Run(
      "local t = text.horizontal() t.font = 'DejaVu Sans' t.text = 'O' t.height = 5\n"
      "t.fillspacing = 1e-6\nimage.text(t)");
  EXPECT_EQ(dense.messages,
            std::vector<std::string>{"[1,3] Text fill spacing is too fine for the height of the text"});
  EXPECT_EQ(MarkCount(dense.records), 0u);
}

// The message is the renderer's range error as ever; the error's detail for the host (which the
// tool shows on standard error) says which character it was and where in the text.
TEST_F(TextMeasuringTest, AMissingCharacterIsTheErrorsDetail) {
  struct Case {
    std::string script;
    std::string message, detail;
  };
  const Case cases[] = {
      {"local t = text.horizontal() t.font = 'rowmans'\nt.text = 'Caf\\195\\169 [n]' n = 1\n"
       "image.text(t)",
       "[1,3] Embedded font range does not contain the specified character(s)",
       "the font 'rowmans' has no character U+00E9 '\xC3\xA9', character 4 of the text "
       "'Caf\xC3\xA9 1'"},
      {"local t = text.arc() t.font = 'rowmans' t.text = 'ab\\240\\159\\152\\128'\n"
       "local w = t.markedwidth",
       "[1,2] Embedded font range does not contain the specified character(s)",
       "the font 'rowmans' has no character U+1F600 '\xF0\x9F\x98\x80', character 3 of the text "
       "'ab\xF0\x9F\x98\x80'"},
      {"local t = text.horizontal() t.font = 'DejaVu Sans' t.text = 'x\\7'\nimage.text(t)",
       "[1,2] Embedded font range does not contain the specified character(s)",
       "the font 'DejaVu Sans' has no character U+0007, character 2 of the text 'x\x07'"},
      // A later error of another text drops the detail.
      {"local t = text.horizontal() t.font = 'rowmans' t.text = '\\195\\169'\n"
       "pcall(image.text, t)\nerror('other')",
       "[1,3] other", ""},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message}) << c.script;
    char detail[512] = {};
    GetScriptErrorDetail(detail, sizeof detail);
    EXPECT_EQ(std::string(detail), c.detail) << c.script;
  }
}

}  // namespace
}  // namespace vantrel
