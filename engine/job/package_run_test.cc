// Job lifecycle through the host interface: scripts, their errors, packages good and bad.
#include "engine/job/package_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "formats/coding.h"
#include "formats/command_format.h"
#include "formats/package_builder.h"
#include "platform/testing/controller_root.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// Reports arrive as "[2,-1]" and script errors as "[1,line]", with lines counted from 1 within
// each script. A prologue that fails to load or run keeps the job script from running, while
// reports made before a run-time error still arrive. A syntax error lets nothing of its script
// run, so the report on the line above it is missing.
TEST(ScriptJobTest, ScriptErrorsReachTheHost) {
  struct Case {
    const char* prologue;
    const char* job_script;
    Messages messages;
  } cases[] = {
      {"report('p')", "report('j')", {"[2,-1]p", "[2,-1]j"}},
      // A syntax error in the prologue: the job script never runs.
      {"report('p')\nx = = 1", "report('j')", {"[1,2] unexpected symbol near '='"}},
      // A run-time error in the prologue.
      {"report('p')\nnothing()", "report('j')",
       {"[2,-1]p", "[1,2] attempt to call global 'nothing' (a nil value)"}},
      // A syntax error in the job script after a prologue that ran.
      {"report('p')", "\n\nfor", {"[2,-1]p", "[1,3] '<name>' expected near '<eof>'"}},
      {"", "local t = nil\nreport('a')\nt.x = 1",
       {"[2,-1]a", "[1,3] attempt to index local 't' (a nil value)"}},
      // An error value without a position is reported with line 0.
      {"", "error('plain', 0)", {"[1,0]plain"}},
      {"", "error({})", {"[1,0]"}},
  };
  JobHarness harness;
  for (const Case& c : cases) {
    EXPECT_EQ(harness.RunScripts(c.prologue, c.job_script), c.messages) << c.job_script;
  }
}

// The detail beside a script error names what its fixed text cannot, and belongs to the error
// that ended the job only.
TEST(ScriptJobTest, ErrorDetailNamesWhatTheMessageCannot) {
  testing::ControllerRoot root;
  ASSERT_TRUE(root.ok());
  ASSERT_TRUE(root.MakeFolder("Disk") && root.MakeFolder("Disk/Data"));
  struct Case {
    const char* job_script;
    std::string detail;
  } cases[] = {
      {"error({})", "the error value is a table, not a string or a number, so the error has no text"},
      {"error(true)", "the error value is a boolean, not a string or a number, so the error has no text"},
      {"file.opentextfile('/disk/no/such/a.txt', filemode.readonly)",
       "the file '\\disk\\no\\such\\a.txt' cannot be opened: No such file or directory"},
      {"file.opentextfile('\\\\Disk\\\\Data', filemode.readonly)",
       "the file '\\Disk\\Data' cannot be opened: Is a directory"},
      // Caught, then another error ends the job: the first one's detail is not shown with it.
      {"pcall(file.opentextfile, '/Disk/none', filemode.readonly) error('other')", ""},
      {"error('plain')", ""},
      {"report('fine')", ""},
  };
  JobHarness harness;
  for (const Case& c : cases) {
    harness.RunScripts("", c.job_script);
    char text[256] = "unchanged";
    int32_t length = GetScriptErrorDetail(text, sizeof text);
    EXPECT_EQ(std::string(text, size_t(std::max(length, 0))), c.detail) << c.job_script;
    EXPECT_EQ(length, int32_t(c.detail.size())) << c.job_script;
  }
  // Cut to the capacity, with its whole length returned.
  harness.RunScripts("", "error({})");
  char small[8];
  EXPECT_EQ(GetScriptErrorDetail(small, sizeof small), int32_t(cases[0].detail.size()));
  EXPECT_STREQ(small, "the err");
  EXPECT_EQ(GetScriptErrorDetail(nullptr, 0), int32_t(cases[0].detail.size()));
}

// The directory walk starts with empty text for both scripts and replaces it only when a section
// is found.
TEST(ScriptJobTest, MissingScriptsRunAsEmptyScripts) {
  JobHarness harness;
  PackageBuilder only_prologue;
  only_prologue.AddPrologueScript("report('prologue')");
  harness.Run(only_prologue.Finish());
  EXPECT_EQ(JobHarness::TakeMessages(), Messages{"[2,-1]prologue"});

  // A package without any section still passes the check and runs to its end without a message.
  PackageBuilder nothing;
  harness.Run(nothing.Finish());
  EXPECT_EQ(JobHarness::TakeMessages(), Messages{});

  EXPECT_EQ(harness.RunScripts("", "report('job')"), Messages{"[2,-1]job"});
}

// The walk overwrites the stored text at each script section and runs nothing until it is
// finished. So the last of each kind counts, and the prologue runs first even though a job script
// section comes before it in the package.
TEST(ScriptJobTest, LastOfRepeatedScriptsIsRun) {
  PackageBuilder builder;
  builder.AddJobScript("report('first job script')");
  builder.AddPrologueScript("report('first prologue')");
  builder.AddJobScript("report('second job script')");
  builder.AddPrologueScript("report('second prologue')");
  JobHarness harness;
  harness.Run(builder.Finish());
  EXPECT_EQ(JobHarness::TakeMessages(),
            (Messages{"[2,-1]second prologue", "[2,-1]second job script"}));
}

// A global set by the first job has to read as nil in the second.
TEST(ScriptJobTest, EachJobGetsAFreshScriptState) {
  JobHarness harness;
  harness.RunScripts("", "leftover = 1");
  EXPECT_EQ(harness.RunScripts("", "report(tostring(leftover))"), Messages{"[2,-1]nil"});
}

TEST(ScriptJobTest, JobRunningIsClearedAtTheEnd) {
  JobHarness harness;
  harness.RunScripts("", "report('x')");
  EXPECT_FALSE(GetJobContext().JobRunning.load());
  // With no job running the wait returns at once (its bound is about 2 seconds).
  uint32_t start = GetTickCount();
  WaitForEndOfScriptJob();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST(ScriptJobTest, LaserSignalFunctionsAppendTheirRecords) {
  JobHarness harness;
  // The second name is written in mixed case on purpose: it has to find the same function as the
  // lower-case spelling.
  JobOutcome outcome = harness.RunJob("", "_lasersignalon() _LaserSignalOff()");
  EXPECT_EQ(outcome.messages, Messages{});
  std::vector<std::string> signals;
  // Keeps only the laser signal records, so the framing around them does not matter to this test.
  for (const CommandRecord& r : outcome.records) {
    if (r.code == kCmdLaserSignalOn || r.code == kCmdLaserSignalOff) {
      signals.push_back(DescribeCommand(r));
    }
  }
  EXPECT_EQ(signals, (std::vector<std::string>{"CmdLaserSignalOn value=0",
                                               "CmdLaserSignalOff value=0"}));
}

TEST(ScriptJobTest, MissingArgumentsRunNothing) {
  JobHarness harness;
  Bytes package = JobHarness::ScriptPackage("", "report('never')");
  // Null package, zero length and null settings in turn. Each call has to leave one error message,
  // and the script's own report, which would start with "[2,-1]", must not appear.
  ExecuteScriptJob(nullptr, 100, &harness.Settings());
  ExecuteScriptJob(package.data(), 0, &harness.Settings());
  ExecuteScriptJob(package.data(), static_cast<int32_t>(package.size()), nullptr);
  Messages messages = JobHarness::TakeMessages();
  ASSERT_EQ(messages.size(), 3u);
  // With a start position of 0, rfind can match only at the beginning, so this tests for a prefix.
  for (const std::string& m : messages) EXPECT_EQ(m.rfind("[1,0]", 0), 0u) << m;
}

// Little-endian patching of a built package.
void PutU32(Bytes* bytes, size_t offset, uint32_t value) {
  EncodeFixed32(bytes->data() + offset, value);
}
uint32_t GetU32(const Bytes& bytes, size_t offset) { return DecodeFixed32(bytes.data() + offset); }
// The directory's offset is the 32-bit word that starts eight bytes before the end of the package.
size_t DirectoryOffset(const Bytes& bytes) { return GetU32(bytes, bytes.size() - 8); }

// Offset of the directory entry of the first section of `type`.
size_t EntryOf(const Bytes& bytes, uint32_t type) {
  // An entry takes 16 bytes, with its type at 0, the section's offset at 8 and its length at 12.
  // The bound keeps a whole entry inside the package.
  for (size_t e = DirectoryOffset(bytes); e + 16 <= bytes.size(); e += 16) {
    if (GetU32(bytes, e) == type) return e;
  }
  // Marks the test as failed but lets it go on; the 0 returned is then no real entry.
  ADD_FAILURE() << "no entry of type " << type;
  return 0;
}

// A package with a prologue that would report, a job script and a font table; each case breaks
// it one way. None may run anything; each gives one "[1,0]" message.
TEST(MalformedPackageTest, RunsNothingAndSaysWhatIsWrong) {
  PackageBuilder builder;
  builder.AddPrologueScript("report('prologue ran')");
  builder.AddFontTable({Bytes{'f', 'o', 'n', 't'}});
  builder.AddJobScript("report('job ran')");
  const Bytes good = builder.Finish();

  // Each damage function changes its own copy of the good package. In the overflow case, a
  // directory offset of 0xFFFFFFF0 plus one 16-byte entry is exactly 2^32, which is 0 in 32 bits.
  struct Case {
    const char* what;
    void (*damage)(Bytes*);
  } cases[] = {
      {"directory beyond the end",
       [](Bytes* p) { PutU32(p, p->size() - 8, static_cast<uint32_t>(p->size() + 64)); }},
      {"directory offset that makes the count overflow",
       [](Bytes* p) { PutU32(p, p->size() - 8, 0xFFFFFFF0u); }},
      {"script section beyond the end",
       [](Bytes* p) { PutU32(p, EntryOf(*p, kSectionJobScript) + 8, 0xFFFFFF00u); }},
      {"script length past the end",
       [](Bytes* p) {
         size_t e = EntryOf(*p, kSectionJobScript);
         // The section starts after the header, so a length equal to the whole package's size must
         // run past the end.
         PutU32(p, e + 12, static_cast<uint32_t>(p->size()));
       }},
      {"offset plus length wrapping around",
       [](Bytes* p) {
         size_t e = EntryOf(*p, kSectionPrologueScript);
         // Chosen so that offset plus length is 2^32 + 1, which wraps to 1 in 32 bits and would
         // look in range. With offset 32 the length becomes 0xFFFFFFE1.
         PutU32(p, e + 12, 0xFFFFFFFFu - GetU32(*p, e + 8) + 2);
       }},
      {"script text without its NUL",
       [](Bytes* p) {
         size_t e = EntryOf(*p, kSectionJobScript);
         // The section's length counts the closing NUL, so offset + length - 1 is that byte, and a
         // space put there leaves the text unterminated.
         uint32_t offset = GetU32(*p, e + 8), length = GetU32(*p, e + 12);
         (*p)[offset + length - 1] = ' ';
       }},
      {"font table pointing outside",
       [](Bytes* p) {
         // The table section begins with its block count, which the next case damages; the word at
         // 4 locates the first block.
         uint32_t table = GetU32(*p, EntryOf(*p, kSectionFontTable) + 8);
         PutU32(p, table + 4, static_cast<uint32_t>(p->size() + 100));
       }},
      {"font table count beyond its section",
       [](Bytes* p) { PutU32(p, GetU32(*p, EntryOf(*p, kSectionFontTable) + 8), 0x40000000u); }},
      {"package shorter than its header", [](Bytes* p) { p->resize(12); }},
  };
  // The undamaged package runs first to show that both scripts do report, so their silence below
  // comes from the damage.
  JobHarness harness;
  harness.Run(good);
  ASSERT_EQ(JobHarness::TakeMessages(), (Messages{"[2,-1]prologue ran", "[2,-1]job ran"}));
  for (const Case& c : cases) {
    Bytes damaged = good;
    c.damage(&damaged);
    harness.Run(damaged);
    Messages messages = JobHarness::TakeMessages();
    // Exactly one message also shows that neither script reported. This has to stop the test on
    // failure, since messages[0] is read next.
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0].rfind("[1,0]", 0), 0u) << c.what << ": " << messages[0];
    // The prefix "[1,0]" is five characters long, so a longer message has a description after it.
    EXPECT_GT(messages[0].size(), 5u) << c.what;
    // RunJobPackage sets the flag before it checks the package, so the failure path has to clear
    // it as well.
    EXPECT_FALSE(GetJobContext().JobRunning.load()) << c.what;
  }
}

}  // namespace
}  // namespace vantrel
