// The group stream of DXF files as writers make them (comments, blank lines, every line end, a
// byte-order mark), recognised by content; and what the check refuses before dxflib sees it:
// values that are not numbers, counts that the entity does not hold, broken lines.
#include "artwork/dxf_groups.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

const std::string kLine = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n"
                          "0\nENDSEC\n0\nEOF\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes past the inserted text because `to` may hold `from`: turning LF into CRLF
  // would otherwise find the same LF again and never end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(DxfGroupsTest, WritersLayoutsAreReadAsTheSameGroups) {
  DxfGroups plain;
  std::string error;
  ASSERT_TRUE(ReadDxfGroups(AsBytes(kLine), &plain, &error)) << error;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"comments first and between", "999\nmade by a writer\n" +
                                         Replace(kLine, "0\nLINE\n", "999\nline\n0\nLINE\n")},
      {"blank lines first", "\n  \n\n" + kLine},
      {"CRLF", Replace(kLine, "\n", "\r\n")},
      {"CR", Replace(kLine, "\n", "\r")},
      {"byte-order mark", "\xEF\xBB\xBF" + kLine},
      {"padded codes and values", Replace(Replace(kLine, "0\nLINE", "  0\nLINE  "), "10\n1\n",
                                          " 10\n 1.0\n")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DxfKindOf(AsBytes(c.text)), DxfKind::kAscii) << c.name;
    // Fresh for each case, as ReadDxfGroups appends to the text and adds to the counts without
    // clearing them.
    DxfGroups groups;
    ASSERT_TRUE(ReadDxfGroups(AsBytes(c.text), &groups, &error)) << c.name << ": " << error;
    EXPECT_EQ(groups.entities, plain.entities) << c.name;
    // Blanks around a value are trimmed but its digits pass through as written, so 1.0 stays 1.0
    // where kLine has 1, and the texts differ.
    if (std::string(c.name) != "padded codes and values") {
      EXPECT_EQ(groups.text, plain.text) << c.name;
    }
  }
  // The explicit length of 22 keeps the sentinel's final NUL; a plain C string would end there,
  // one byte short of a match.
  EXPECT_EQ(DxfKindOf(AsBytes(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x01")),
            DxfKind::kBinary);
  // In turn: no group at all, a first line that is no group code, a first group other than 0
  // SECTION, and a comment with nothing after it.
  for (const std::string& other : {std::string(""), std::string("\x89PNG\r\n"),
                                   std::string("0\nLINE\n"), std::string("999\nonly\n")}) {
    EXPECT_EQ(DxfKindOf(AsBytes(other)), DxfKind::kNone) << other;
  }
}

TEST(DxfGroupsTest, ValuesAndCountsAreCheckedWithTheirLine) {
  auto entity = [](const std::string& groups) {
    return "0\nSECTION\n2\nENTITIES\n" + groups + "0\nENDSEC\n0\nEOF\n";
  };
  // Values are checked as each group is read, counts only when the next 0 group closes the entity.
  // So 20000000 knots fail as out of range for code 72, which takes at most 65535, while 30000
  // passes that and fails against the one knot held.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {Replace(kLine, "10\n1\n", "10\n1.2.x\n"),
       "line 10: \"1.2.x\" is not a finite number (group code 10)"},
      {Replace(kLine, "20\n2\n", "20\n1e400\n"), "line 12: \"1e400\" is not a finite number"},
      {Replace(kLine, "20\n2\n", "20\nnan\n"), "line 12: \"nan\" is not a finite number"},
      {Replace(kLine, "20\n2\n", "20\n0x10\n"), "line 12: \"0x10\" is not a finite number"},
      {entity("0\nLWPOLYLINE\n90\n3.5\n"), "line 8: \"3.5\" is not a whole number"},
      {entity("0\nCIRCLE\n62\n70000\n"), "line 8: 70000 is out of range for group code 62"},
      {entity("0\nLINE\n\x1b[2J\n0\n"), "line 7: \"\\x1b[2J\" is not a group code"},
      {entity("0\nLINE\n2000\nx\n"), "line 7: \"2000\" is not a group code"},
      {"0\nSECTION\n2", "line 3: the file ends inside a group (truncated?)"},
      {Replace(kLine, "0\nEOF\n", ""), "the file ends before its EOF group (truncated?)"},
      // Counts that dxflib would allocate, and write, before it sees what follows.
      {entity("0\nLWPOLYLINE\n90\n1073741825\n10\n0\n20\n0\n"),
       "line 8: the LWPOLYLINE announces 1073741825 vertices but holds 1"},
      {entity("0\nLWPOLYLINE\n90\n40000000\n"),
       "line 8: the LWPOLYLINE announces 40000000 vertices but holds 0"},
      {entity("0\nSPLINE\n71\n3\n74\n1431655766\n11\n0\n21\n0\n"),
       "line 10: 1431655766 is out of range for group code 74"},
      {entity("0\nSPLINE\n71\n3\n72\n20000000\n40\n0\n"),
       "line 10: 20000000 is out of range for group code 72"},
      {entity("0\nSPLINE\n71\n3\n72\n30000\n40\n0\n"),
       "line 10: the SPLINE announces 30000 knots but holds 1"},
      {entity("0\nSPLINE\n73\n5\n10\n0\n20\n0\n"),
       "line 8: the SPLINE announces 5 control points but holds 1"},
      {entity("0\nLEADER\n76\n9\n"), "line 8: the LEADER announces 9 vertices but holds 0"},
      {entity("0\nSPLINE\n71\n1000\n"), "line 8: a SPLINE of degree 1000 (1 to 25 are read)"},
  };
  for (const Case& c : cases) {
    DxfGroups groups;
    std::string error;
    EXPECT_FALSE(ReadDxfGroups(AsBytes(c.text), &groups, &error)) << c.error;
    // Compares only the beginning, so a case may leave out the closing group code note.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
  DxfGroups groups;
  std::string error;
  // One byte past the limit is enough, since the size is tested before any line is read.
  EXPECT_FALSE(ReadDxfGroups(Bytes(kMaxDxfBytes + 1, '\n'), &groups, &error));
  EXPECT_EQ(error, "the file is larger than 32 MiB");
}

}  // namespace
}  // namespace vantrel
