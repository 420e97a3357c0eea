// The text objects' members: defaults, what each member stores in the renderer's record, and the
// refusals, run as job scripts.
#include "engine/extensions/text_objects.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/script_state.h"
#include "engine/stream/coordinates.h"
#include "engine/testing/job_harness.h"
#include "lua.hpp"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// A full script state in which a script makes an object and leaves it in the global `o`.
class TextRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At 500 bits per millimetre the defaults come out as round figures: a height of 1000 bits is
    // 2 mm and an arc radius of 20000 bits is 40 mm.
    SetCalibration(500.0f, 500.0f, 500.0f);
    L_ = BuildScriptState();
  }
  void TearDown() override {
    // Closing the state runs the finalisers of the objects left in it. The units are set without a
    // state and so outlive it; they go back to bits here, or a script's setunits would carry over
    // into the next test.
    lua_close(L_);
    SetUnits(0);
  }

  // Works on a balanced stack: the call takes the loaded chunk and leaves no result. The
  // assertions end only this helper, so a test goes on after a failed script, which is one reason
  // why the tests check the record for null.
  void Run(const std::string& script) {
    ASSERT_EQ(luaL_loadbuffer(L_, script.data(), script.size(), ""), 0);
    ASSERT_EQ(lua_pcall(L_, 0, 0, 0), 0) << lua_tostring(L_, -1);
  }

  // Returns a pointer into the userdata itself, not a copy, so values stored by a later Run show
  // through it. It holds only while `o` refers to the same object; a script that reassigns `o`
  // leaves the old one to the collector.
  GlyphantHorizontalText* Horizontal() {
    lua_getglobal(L_, "o");
    GlyphantHorizontalText* record = ToHorizontalText(L_, -1);
    lua_pop(L_, 1);  // the global keeps it alive
    return record;
  }
  GlyphantArcText* Arc() {
    lua_getglobal(L_, "o");
    GlyphantArcText* record = ToArcText(L_, -1);
    lua_pop(L_, 1);
    return record;
  }

  lua_State* L_ = nullptr;
};

// Building a string from a null pointer is undefined, so a null field becomes the visible "<null>"
// and a failed comparison prints it.
std::u16string Wide(const char16_t* text) { return text != nullptr ? text : u"<null>"; }
std::string Narrow(const char* text) { return text != nullptr ? text : "<null>"; }

// The default is converted once, when the object is made: the later change to bits leaves 2.0 as
// it is. The arguments 1, 2, 3 are ignored, as X and Y of 0 show.
TEST_F(TextRecordTest, HorizontalDefaultsInTheUnitsInForceWhenMade) {
  Run("setunits(units.millimeters) o = text.horizontal(1, 2, 3) setunits(units.bits)");
  GlyphantHorizontalText* r = Horizontal();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FontName, nullptr);
  EXPECT_EQ(r->Text, nullptr);
  EXPECT_EQ(r->TextAsSet, nullptr);
  EXPECT_FLOAT_EQ(r->Height, 2.0f);  // 1000 bits at 500 bits per millimetre
  EXPECT_EQ(r->ScaleX, 1.0f);
  EXPECT_EQ(r->ScaleY, 1.0f);
  EXPECT_EQ(r->CharacterGap, 0.0f);
  EXPECT_EQ(r->X, 0.0f);
  EXPECT_EQ(r->Y, 0.0f);
  EXPECT_EQ(r->Angle, 0.0f);
  EXPECT_EQ(r->Elevation, 0.0f);
  EXPECT_TRUE(r->EvaluateVariableTags);
  EXPECT_EQ(ToArcText(L_, 0), nullptr);
}

// Alignment 0 is arctextalign.baseline and direction 0 is clockwise, the values that the other
// tests get by setting these members.
TEST_F(TextRecordTest, ArcDefaultsInTheUnitsInForceWhenMade) {
  Run("setunits(units.millimeters) o = text.arc() setunits(units.bits)");
  GlyphantArcText* r = Arc();
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->Height, 2.0f);
  EXPECT_FLOAT_EQ(r->Radius, 40.0f);  // 20000 bits
  EXPECT_EQ(r->Alignment, 0);
  EXPECT_EQ(r->Direction, 0);
  EXPECT_EQ(r->StartAngle, 0.0f);
  EXPECT_TRUE(r->EvaluateVariableTags);
  EXPECT_EQ(r->FontName, nullptr);
  EXPECT_EQ(r->TextAsSet, nullptr);
}

// TEXT, Font and font reach the same members whatever their case, and the second font replaces the
// first. A number is accepted as text, so 12 is stored as "12". The doubled backslashes leave
// \195\188 for the script, the UTF-8 bytes of U+00FC.
TEST_F(TextRecordTest, HorizontalMembersStoreIntoTheRecord) {
  Run("o = text.horizontal()\n"
      "o.TEXT = 12 o.Font = 'DejaVu Sans' o.font = 'Gr\\195\\188n'\n"
      "o.charactergap = 1.5 o.height = -3 o.scalex = 2 o.scaley = 0.5\n"
      "o.x = 10 o.y = -20 o.elevation = 7 o.angle = 90 o.evaluatevariabletags = false\n");
  GlyphantHorizontalText* r = Horizontal();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Narrow(r->TextAsSet), "12");
  EXPECT_EQ(Wide(r->FontName), u"Gr\u00fcn");
  EXPECT_EQ(r->CharacterGap, 1.5f);
  EXPECT_EQ(r->Height, -3.0f);  // no range test
  EXPECT_EQ(r->ScaleX, 2.0f);
  EXPECT_EQ(r->ScaleY, 0.5f);
  EXPECT_EQ(r->X, 10.0f);
  EXPECT_EQ(r->Y, -20.0f);
  EXPECT_EQ(r->Elevation, 7.0f);
  // The comparison is exact, so the expected value repeats the arithmetic: the single-precision
  // factor for pi / 180, written out as a double, is multiplied in double precision and rounded to
  // float once. A factor of full double precision could differ in the last bit.
  EXPECT_EQ(r->Angle, static_cast<float>(90 * 0.01745329238474369));
  EXPECT_FALSE(r->EvaluateVariableTags);
  EXPECT_EQ(r->Text, nullptr);  // made by image.text only
}

// Alignment drops the fraction: center is 3, so center + 0.9 is 3.9 and is stored as 3. The
// direction is the inverse of the member's value: clockwise = false stores 1, and true stores 0.
TEST_F(TextRecordTest, ArcMembersStoreIntoTheRecord) {
  Run("o = text.arc()\n"
      "o.text = 'ring' o.font = 'rowmans' o.align = arctextalign.center + 0.9\n"
      "o.clockwise = false o.centerx = 1 o.centery = 2 o.radius = 30 o.startangle = -45\n"
      "o.charactergap = 0.25 o.height = 4 o.elevation = -1 o.evaluatevariabletags = true\n");
  GlyphantArcText* r = Arc();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Narrow(r->TextAsSet), "ring");
  EXPECT_EQ(Wide(r->FontName), u"rowmans");
  EXPECT_EQ(r->Alignment, 3);
  EXPECT_EQ(r->Direction, 1);
  EXPECT_EQ(r->CenterX, 1.0f);
  EXPECT_EQ(r->CenterY, 2.0f);
  EXPECT_EQ(r->Radius, 30.0f);
  EXPECT_EQ(r->StartAngle, static_cast<float>(-45 * 0.01745329238474369));
  EXPECT_EQ(r->CharacterGap, 0.25f);
  EXPECT_EQ(r->Height, 4.0f);
  EXPECT_EQ(r->Elevation, -1.0f);
  EXPECT_TRUE(r->EvaluateVariableTags);
  // The script changes the object in place, so r still points at the live record.
  Run("o.clockwise = true o.align = 1e30");
  EXPECT_EQ(r->Direction, 0);
  EXPECT_EQ(r->Alignment, INT32_MAX);  // truncated, without a range test, and defined
}

TEST_F(TextRecordTest, ReplacedStringsAndTheFinaliserCalledByTheScript) {
  // A script may call the finaliser itself; the object then holds nothing, and the state's own
  // finaliser releases nothing twice (the sanitizer builds see to that).
  Run("o = text.horizontal() o.text = 'a' o.text = 'bc' o.font = 'x' o.font = 'yz'\n"
      "getmetatable(o).__gc(o) getmetatable(o).__gc(o) getmetatable(o).__gc({})\n");
  // The first finaliser call must release both strings and clear the fields, or the second would
  // release them again. The call with a plain table must be ignored without an error, because Run
  // requires the script to succeed.
  GlyphantHorizontalText* r = Horizontal();
  EXPECT_EQ(r->TextAsSet, nullptr);
  EXPECT_EQ(r->FontName, nullptr);
  // An emptied object still takes new values. The string stored here is released when TearDown
  // closes the state and the finaliser runs once more.
  Run("o.text = 'again'");
  EXPECT_EQ(Narrow(r->TextAsSet), "again");
}

TEST(TextMemberErrors, RefusalsNameTheMemberAndTheType) {
  JobHarness harness;
  struct Case {
    const char* script;
    const char* message;
  };
  // The messages repeat the member as the script spelled it, so ScaleX and Font keep their
  // capitals although the lookup ignores case. Reading a known member and naming an unknown one
  // give different messages, and a member of the other kind counts as unknown: radius on a
  // horizontal text, angle or x on an arc.
  const Case cases[] = {
      {"local o = text.horizontal() local f = o.font",
       "'font' is write only member of 'Text'"},
      {"local o = text.horizontal() local f = o.ScaleX",
       "'ScaleX' is write only member of 'Text'"},
      {"local o = text.horizontal() local c = o.colour", "'colour' is not a member of 'Text'"},
      {"local o = text.horizontal() o.colour = 1", "'colour' is not a member of 'Text'"},
      {"local o = text.horizontal() o.radius = 1", "'radius' is not a member of 'Text'"},
      {"local o = text.horizontal() local v = o[1]", "'1' is not a member of 'Text'"},
      {"local o = text.arc() local r = o.Radius", "'Radius' is write only member of 'ArcText'"},
      {"local o = text.arc() o.angle = 1", "'angle' is not a member of 'ArcText'"},
      {"local o = text.arc() local x = o.x", "'x' is not a member of 'ArcText'"},
      {"local o = text.horizontal() o.text = {}",
       "Bad argument to 'text', (value need to be a string)"},
      {"local o = text.arc() o.Font = true", "Bad argument to 'Font', (value need to be a string)"},
      {"local o = text.horizontal() o.evaluatevariabletags = 1",
       "Bad argument to 'evaluatevariabletags', (value need to be a boolean)"},
      {"local o = text.arc() o.clockwise = 'yes'",
       "Bad argument to 'clockwise', (value need to be a boolean)"},
      {"local o = text.horizontal() o.angle = 'right'",
       "Bad argument to 'angle', (value need to be a number)"},
      {"local o = text.arc() o.startangle = nil",
       "Bad argument to 'startangle', (value need to be a number)"},
      {"local o = text.arc() o.align = 'center'",
       "Bad argument to 'align', (value need to be a EN_ALIGNMENT)"},
      {"local o = text.horizontal() o.height = '1mm'",
       "Bad argument to 'height', (value need to be a number)"},
      {"local x = arctextalign.middle", "'middle' is not a member of 'ArcTextAlign'"},
      // The handlers reached through the metatable refuse what is not their object.
      {"local o = text.horizontal() getmetatable(o).__newindex(text.arc(), 'x', 1)",
       "bad argument #1 to '__newindex' (_textmetatable expected, got userdata)"},
  };
  for (const Case& c : cases) {
    // The second number of the prefix is the script line of the error, 1 for these one-line
    // scripts. Comparing the whole list also shows that a refusal is reported once.
    Messages messages = harness.RunScripts("", c.script);
    EXPECT_EQ(messages, Messages{std::string("[1,1] ") + c.message}) << c.script;
  }
  // Joining the four constants into one string pins their values, 0 to 3 in this order, and shows
  // that neither the table's name nor its members depend on case.
  EXPECT_EQ(harness.RunScripts("", "report(arctextalign.baseline .. arctextalign.Ascender ..\n"
                                   "       arctextalign.descender .. ArcTextAlign.CENTER)"),
            Messages{"[2,-1]0123"});
}

// A text that is not valid UTF-8 is stored (and marked with U+FFFD), and the debug console, the
// tool's standard error, says where: the script line, the object's type and member, the byte.
TEST(InvalidUtf8Warning, NamesTheLineTheObjectAndTheByte) {
  struct Case {
    const char* script;
    const char* warning;  // empty: none
  };
  // Byte positions count from 1, so in 'a\255b' the bad byte is 2. The others are an overlong
  // form, an encoded surrogate after two good bytes, and a code point above U+10FFFF. The last
  // text, with valid two-byte and four-byte sequences, must give no warning. The member is named
  // in lower case even when the script writes TEXT.
  const Case cases[] = {
      {"local o = text.horizontal()\no.text = 'a\\255b'",
       "vantrel: warning: line 2: Text.text is not valid UTF-8 at byte 2; the malformed bytes are "
       "marked as U+FFFD\n"},
      {"local o = text.arc() o.text = '\\192\\128'",
       "vantrel: warning: line 1: ArcText.text is not valid UTF-8 at byte 1; the malformed bytes "
       "are marked as U+FFFD\n"},
      {"local o = barcodes.code128() o.text = 'ok\\237\\160\\128'",
       "vantrel: warning: line 1: Barcode.text is not valid UTF-8 at byte 3; the malformed bytes "
       "are marked as U+FFFD\n"},
      {"local o = barcodes.datamatrix() o.TEXT = 'x\\244\\144\\128\\128'",
       "vantrel: warning: line 1: Datamatrix.text is not valid UTF-8 at byte 2; the malformed "
       "bytes are marked as U+FFFD\n"},
      {"local o = text.horizontal() o.text = 'caf\\195\\169 \\240\\159\\152\\128'", ""},
  };
  // The process id keeps test processes that run at the same time from sharing one file.
  std::string console = "/tmp/vantrel-utf8-warning." + std::to_string(::getpid());
  for (const Case& c : cases) {
    // Each case starts without the file, so a warning left by the case before cannot be taken for
    // its own.
    std::remove(console.c_str());
    ::setenv("VANTREL_DEBUG_CONSOLE", console.c_str(), 1);
    // The variable is in place before the state is built and stays until it is closed, so anything
    // the script writes goes to this file.
    lua_State* L = BuildScriptState();
    EXPECT_EQ(luaL_dostring(L, c.script), 0) << lua_tostring(L, -1);
    lua_close(L);
    ::unsetenv("VANTREL_DEBUG_CONSOLE");
    std::ifstream file(console);
    std::stringstream text;
    text << file.rdbuf();
    // If nothing was written there may be no file at all; reading it then yields an empty string,
    // which is what the case without a warning expects.
    EXPECT_EQ(text.str(), c.warning) << c.script;
  }
  std::remove(console.c_str());
}

}  // namespace
}  // namespace vantrel
