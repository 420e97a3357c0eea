// io.preloadjob and io.preloadvectorimage end to end: files under a temporary controller root,
// jobs run through the host interface, and the records that reached the simulated device.
#include "engine/job/preload_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/core/nested_job_stack.h"
#include "engine/extensions/static_vector_image.h"
#include "engine/job/nested_jobs.h"
#include "engine/testing/job_harness.h"
#include "engine/vantrel.h"
#include "formats/command_decoder.h"
#include "formats/command_format.h"
#include "formats/package_builder.h"
#include "formats/static_vector_image_format.h"
#include "glyphant/test_fonts.h"
#include "platform/testing/controller_root.h"
#include "platform/testing/loopback_server.h"
#include "platform/ticks.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;
using Trace = std::vector<std::string>;

// Bounds, in milliseconds, the polling in JobThread::WaitForMessage and both socket waits of the
// logging test, so that a message or connection that does not come fails the test after 20
// seconds.
constexpr uint32_t kGiveUpMs = 20000;
// Bits per inch at the harness's calibration of 500 bits per millimetre.
constexpr float kBitsPerInch = 500.0f * 25.4f;

// The moves and dwells of a job, as "J x y", "M x y" and "W duration".
Trace Moves(const std::vector<CommandRecord>& records) {
  // Records with other codes are dropped, so delay, power and framing records may change without
  // disturbing a comparison of paths. Tests that care about those use CountCode or walk the
  // records themselves.
  Trace trace;
  for (const CommandRecord& r : records) {
    if (r.code == kCmdJump || r.code == kCmdMark) {
      trace.push_back(std::string(r.code == kCmdJump ? "J " : "M ") + std::to_string(r.x) + " " +
                      std::to_string(r.y));
    } else if (r.code == kCmdDwell) {
      trace.push_back("W " + std::to_string(r.value2));
    }
  }
  return trace;
}

size_t CountCode(const std::vector<CommandRecord>& records, uint16_t code) {
  return static_cast<size_t>(std::count_if(records.begin(), records.end(),
                                           [code](const CommandRecord& r) { return r.code == code; }));
}

// A static vector image file, scrambled with its key as the files are stored.
class SviFile {
 public:
  // Replaces the block, where Record, Floats and Words append to the records. The two are kept
  // apart so that Finish can put the block first whatever the order of the calls.
  SviFile& Block(std::initializer_list<uint32_t> words) {
    block_.assign(words);
    return *this;
  }
  // A record: its code, then words (floats as their bits).
  SviFile& Record(uint32_t code, std::initializer_list<float> values) {
    // Nothing checks the number of values against the code, which lets a test build a record that
    // is cut short. Integer fields such as counts and delays must go through Words, because here a
    // 3 would be stored as the bits of 3.0f.
    records_.push_back(code);
    for (float v : values) records_.push_back(std::bit_cast<uint32_t>(v));
    return *this;
  }
  // Bare values, for the points of a polyline.
  SviFile& Floats(std::initializer_list<float> values) {
    for (float v : values) records_.push_back(std::bit_cast<uint32_t>(v));
    return *this;
  }
  SviFile& Words(std::initializer_list<uint32_t> words) {
    records_.insert(records_.end(), words);
    return *this;
  }
  SviFile& BlockLength(uint32_t length) {
    // Overrides only the length written in the header; Finish still writes the words given to
    // Block. That is how a test makes the header disagree with the contents.
    block_length_ = length;
    return *this;
  }

  // Lays out four header words (magic, 0, key, block length in bytes), then the block, the records
  // and one closing word. With no block the first record therefore starts at byte 16. The closing
  // word lies outside the records: a file of 11 words is 44 bytes long, and its records end at 40.
  Bytes Finish(uint32_t key = 0x5AC3A51Fu) const {
    std::vector<uint32_t> words = {kSviMagic, 0, key};
    words.push_back(block_length_ ? *block_length_ : uint32_t(block_.size() * 4));
    words.insert(words.end(), block_.begin(), block_.end());
    words.insert(words.end(), records_.begin(), records_.end());
    words.push_back(0xEEEEEEEEu);
    Bytes bytes;
    for (uint32_t w : words) AppendU32(&bytes, w);
    // Scrambles with the function the loader uses to unscramble. The tests rely on a second pass
    // with the same key undoing the first, so this must come last, once the whole file is in
    // place.
    UnscrambleStaticVectorImage(bytes.data(), bytes.size());
    return bytes;
  }

 private:
  std::vector<uint32_t> block_;
  std::vector<uint32_t> records_;
  std::optional<uint32_t> block_length_;
};

class PreloadTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
  // controller root.
  void SetUp() override { ASSERT_TRUE(root_.ok()); }

  void WriteFile(const std::string& name, const Bytes& bytes) {
    // Built from a pair of iterators, so zero bytes in the file are kept and do not end the
    // string.
    root_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  void WriteJob(const std::string& name, const std::string& prologue,
                const std::string& script) {
    WriteFile(name, JobHarness::ScriptPackage(prologue, script));
  }

  // Runs script as an outer job with an empty prologue. The two checks apply to failing scripts as
  // well: whatever the script raised, the stream must still decode and no nested level may remain.
  // Tests that use harness_.RunJob or JobThread directly do not get these checks.
  JobOutcome Run(const std::string& script) {
    JobOutcome outcome = harness_.RunJob("", script);
    EXPECT_EQ(outcome.decode_error, "");
    EXPECT_EQ(NestedJobDepth(), 0u);
    return outcome;
  }

  // Runs script with a static vector image file written to /a.svi.
  JobOutcome Replay(const Bytes& file, const std::string& script) {
    WriteFile("a.svi", file);
    return Run("setunits(units.bits)\nlocal v = io.preloadvectorimage('/a.svi')\n" + script);
  }

  vantrel::testing::ControllerRoot root_;
  JobHarness harness_;
};

TEST_F(PreloadTest, NestedJobRecordsReachTheDeviceBetweenTheOuterOnes) {
  WriteJob("inner.job", "report('inner prologue')", "report('inner') image.line(0, 10, 10, 10)");
  // One object is executed twice, once with a dot and once with a colon; both work because execute
  // finds its table through its upvalue and ignores its arguments. After both levels of escaping
  // the path is \inner.job, so a leading backslash is covered too.
  JobOutcome outcome = Run(
      "setunits(units.bits)\n"
      "image.line(0, 0, 10, 0)\n"
      "report('outer 1')\n"
      "local job = io.preloadjob('\\\\inner.job')\n"
      "job.execute()\n"
      "report('outer 2')\n"
      "job:execute()\n"
      "image.line(0, 20, 10, 20)\n");
  // The brackets hold a kind and a line: text from report() arrives as [2,-1], and an uncaught
  // script error as [1,n] with n the line in the outer script. The inner prologue shows up twice
  // because each execution runs the whole package again.
  EXPECT_EQ(outcome.messages,
            (Messages{"[2,-1]outer 1", "[2,-1]inner prologue", "[2,-1]inner", "[2,-1]outer 2",
                      "[2,-1]inner prologue", "[2,-1]inner"}));
  EXPECT_EQ(Moves(outcome.records), (Trace{"J 0 0", "M 10 0", "J 0 10", "M 10 10", "J 0 10",
                                           "M 10 10", "J 0 20", "M 10 20"}));
  // The nested runs frame their scripts but neither begin nor end the job.
  EXPECT_EQ(CountCode(outcome.records, kCmdJobBegin), 1u);
  EXPECT_EQ(CountCode(outcome.records, kCmdJobEnd), 1u);
}

TEST_F(PreloadTest, OuterRunStateComesBackAfterTheNestedJob) {
  // Each package carries vector image 1; each job's players see its own package.
  auto image = [](float x) {
    VectorImageBuilder v;
    v.Jump(x, 300, 0);
    v.Mark(x + 100, 300, 0);
    return v.Data();
  };
  PackageBuilder inner;
  inner.AddVectorImage(1, image(300));
  // popstate is called through pcall so that its refusal becomes a reported false and does not end
  // the inner job before it reaches translate.
  inner.AddJobScript(
      "scanvectorimage(1)\n"
      "report(tostring(pcall(image.popstate)))\n"
      "image.translate(0, 2000)\n");
  WriteFile("inner.job", inner.Finish());
  PackageBuilder outer;
  outer.AddVectorImage(1, image(100));
  outer.AddJobScript(
      "setunits(units.bits)\n"
      "image.pushstate()\n"
      "image.translate(1000, 0)\n"
      "io.preloadjob('inner.job').execute()\n"
      "scanvectorimage(1)\n"
      "image.popstate()\n"
      "image.line(0, 0, 5, 0)\n");
  // Goes to the harness directly because the outer package carries its own vector image, which Run
  // cannot supply. The nesting depth is therefore checked by hand at the end.
  JobOutcome outcome = harness_.RunJob(outer.Finish());
  // The nested job cannot pop what the outer script pushed; its own transform change stays in
  // force after it, and the outer script's pushed state is there to pop.
  EXPECT_EQ(outcome.messages, Messages{"[2,-1]false"});
  // The inner image starts at 300 and is moved by the outer 1000, giving 1300 300. The outer image
  // starts at 100 and then gets both shifts: 100 + 1000 = 1100 and 300 + 2000 = 2300. After
  // popstate neither shift is left, so the last line starts at 0 0.
  EXPECT_EQ(Moves(outcome.records), (Trace{"J 1300 300", "M 1400 300", "J 1100 2300",
                                           "M 1200 2300", "J 0 0", "M 5 0"}));
  EXPECT_EQ(NestedJobDepth(), 0u);
}

TEST_F(PreloadTest, ANestedJobsFailureBecomesAnErrorOfTheOuterScript) {
  // RunPreloadedJob keeps what follows the first ']' of the nested message, including a space,
  // hence the two spaces before boom. error('plain', 0) adds no position, so its line is 0 and its
  // text, having no ']', is kept whole. The number in front is the outer line that called execute,
  // while "Line : 3" counts in the inner script.
  struct Case {
    const char* prologue;
    const char* inner;
    const char* outer;
    Messages messages;
  } cases[] = {
      {"", "report('a')\n\nerror('boom')", "local j = io.preloadjob('inner.job')\nj.execute()",
       {"[2,-1]a", "[1,2] Executing job failed. (Line : 3, Message :  boom)"}},
      {"x = = 1", "report('never')", "io.preloadjob('inner.job').execute()",
       {"[1,1] Executing job failed. (Line : 1, Message :  unexpected symbol near '=')"}},
      // Caught by the outer script, which then goes on.
      {"", "error('plain', 0)",
       "local ok, e = pcall(io.preloadjob('inner.job').execute)\nreport(e)\nreport('on')",
       {"[2,-1]Executing job failed. (Line : 0, Message : plain)", "[2,-1]on"}},
  };
  for (const Case& c : cases) {
    // The same file is rewritten for each case, and the harness is reused, so each case also runs
    // after the failures of the earlier ones.
    WriteJob("inner.job", c.prologue, c.inner);
    EXPECT_EQ(Run(c.outer).messages, c.messages) << c.inner;
  }
}

TEST_F(PreloadTest, ACaughtFailureLeavesTheOuterJobWhole) {
  // The line is drawn before the error on purpose: records made before a nested failure are not
  // taken back, so 0 5 to 10 5 is expected on the device between the two outer lines.
  WriteJob("inner.job", "", "image.line(0, 5, 10, 5)\nerror('boom')");
  JobOutcome outcome = Run(
      "setunits(units.bits)\n"
      "image.line(0, 0, 10, 0)\n"
      "pcall(io.preloadjob('inner.job').execute)\n"
      "image.line(0, 20, 10, 20)\n");
  EXPECT_EQ(outcome.messages, Messages{});
  EXPECT_EQ(Moves(outcome.records),
            (Trace{"J 0 0", "M 10 0", "J 0 5", "M 10 5", "J 0 20", "M 10 20"}));
  EXPECT_EQ(CountCode(outcome.records, kCmdJobEnd), 1u);
}

TEST_F(PreloadTest, BadFilesAreRefusedWithTheirMessages) {
  Bytes package = JobHarness::ScriptPackage("", "report('inner')");
  Bytes wrong_magic = package;
  // Flipping every bit of the first byte guarantees a value that differs from the right one, so
  // the package test at load time must fail.
  wrong_magic[0] ^= 0xFF;
  // The first half keeps the start of the package intact, so preloadjob accepts it and the damage
  // only comes to light in execute.
  Bytes truncated(package.begin(), package.begin() + static_cast<long>(package.size() / 2));
  // A line record takes six values and this one has five. Its code and values fill bytes 16 to 40,
  // where the records end; a sixth value would reach 44, so the message names offset 16 and end
  // 40.
  Bytes cut_svi = SviFile().Record(kSviLine, {0, 0, 0, 1, 1}).Finish();
  // A null name means that no file is written for the case. The sizes in the expected messages
  // follow from SviFile: an empty image is four header words and the closing word, 20 bytes, so a
  // block length of 8 would reach 16 + 8 = 24. The polyline case adds three words, which puts the
  // records' end at 16 + 12 = 28.
  struct Case {
    const char* name;
    Bytes content;
    const char* script;
    const char* message;
  } cases[] = {
      {nullptr, {}, "io.preloadjob('missing.job')", "[1,1] Job file could not be found"},
      // Controller paths stay under the root however many times they climb.
      {nullptr, {}, "io.preloadjob('../../../../etc/passwd')", "[1,1] Job file could not be found"},
      {nullptr, {}, "io.preloadjob('/')", "[1,1] Job file could not be found"},
      {"f.job", {0xB2, 0x90, 0x1A}, "io.preloadjob('f.job')", "[1,1] File is not in valid format."},
      {"f.job", wrong_magic, "io.preloadjob('f.job')", "[1,1] File is not in valid format."},
      {"f.job", {}, "io.preloadjob('f.job')", "[1,1] File is not in valid format."},
      {nullptr, {}, "io.preloadvectorimage('missing.svi')", "[1,1] Svi file could not be found"},
      {"f.svi", Bytes(15, 0), "io.preloadvectorimage('f.svi')",
       "[1,1] File is not a Static Vector Image."},
      {"f.svi", package, "io.preloadvectorimage('f.svi')",
       "[1,1] File is not a Static Vector Image."},
      {"f.svi", cut_svi, "io.preloadvectorimage('f.svi')",
       "[1,1] Static Vector Image is damaged: the record at offset 16 runs past the records' end "
       "at 40"},
      {"f.svi", SviFile().BlockLength(0x80000000u).Finish(), "io.preloadvectorimage('f.svi')",
       "[1,1] Static Vector Image is damaged: the block length -2147483648 runs outside the file "
       "of 20 bytes"},
      {"f.svi", SviFile().BlockLength(8).Finish(), "io.preloadvectorimage('f.svi')",
       "[1,1] Static Vector Image is damaged: the block length 8 runs outside the file of 20 "
       "bytes"},
      {"f.svi", SviFile().Words({kSviPolyline, 0xFFFFFFFFu, 0}).Finish(),
       "io.preloadvectorimage('f.svi')",
       "[1,1] Static Vector Image is damaged: the record at offset 16 runs past the records' end "
       "at 28"},
      {nullptr, {}, "io.preloadjob()",
       "[1,1] bad argument #1 to 'preloadjob' (string expected, got no value)"},
  };
  for (const Case& c : cases) {
    if (c.name != nullptr) WriteFile(c.name, c.content);
    EXPECT_EQ(Run(c.script).messages, Messages{c.message}) << c.script;
  }
  // A damaged package passes the magic test and is refused whole when it is run.
  WriteFile("cut.job", truncated);
  Messages messages = Run("io.preloadjob('cut.job').execute()").messages;
  // Must be fatal, since the next check indexes the first message.
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 tests for a prefix. The rest of the text comes from the package check
  // and is left open here.
  EXPECT_EQ(messages[0].rfind("[1,1] Executing job failed. (Line : 0, Message : ", 0), 0u)
      << messages[0];
}

TEST_F(PreloadTest, ObjectsHoldOnlyTheirOwnMembers) {
  WriteJob("inner.job", "", "report('inner')");
  WriteFile("a.svi", SviFile().Finish());
  // The last two cases replace `_userdata`. A closure saved beforehand still looks the member up
  // in its table on each call, so it meets the new value and raises. The job's data is refused by
  // the image as well, because each kind of object has its own metatable for its file data.
  struct Case {
    const char* script;
    Messages messages;
  } cases[] = {
      {"local j = io.preloadjob('inner.job')\nreport(j.name)",
       {"[1,2] 'name' is not a member of 'PreloadedJob'"}},
      {"local j = io.preloadjob('inner.job')\nj.Other = 1",
       {"[1,2] 'Other' is not a member of 'PreloadedJob'"}},
      {"local v = io.preloadvectorimage('a.svi')\nreport(v.size)",
       {"[1,2] 'size' is not a member of 'VectorImage'"}},
      // Names match without regard to case; execute exists, so it may be assigned over.
      {"local j = io.preloadjob('inner.job')\nj.EXECUTE()\nj.execute = 5\nreport(j.execute)",
       {"[2,-1]inner", "[2,-1]5"}},
      {"local j = io.preloadjob('inner.job')\nlocal run = j.execute\nj._userdata = {}\nrun()",
       {"[1,4] '_userdata' of this 'PreloadedJob' is not its file data"}},
      {"local a = io.preloadjob('inner.job')\nlocal v = io.preloadvectorimage('a.svi')\n"
       "v._userdata = a._userdata\nv.execute()",
       {"[1,4] '_userdata' of this 'VectorImage' is not its file data"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.script).messages, c.messages) << c.script;
}

// Runs a job on its own thread; the host side waits for what the job shows before it acts.
class JobThread {
 public:
  // The job starts while the object is being constructed, so it may already be running, or even
  // finished, when the constructor returns.
  JobThread(JobHarness* harness, const std::string& script)
      : package_(JobHarness::ScriptPackage("", script)),
        thread_([this, harness] { harness->Run(package_); }) {}
  // Joins if the test returned early, because destroying a joinable std::thread terminates the
  // program. The join has no time limit, so a script that loops must have been stopped by then.
  ~JobThread() { Finish(); }

  // Polls the message queue until text has arrived, or gives up with false. What it takes from the
  // queue is kept in messages_, so Finish still returns the full list in order. An entry must
  // match exactly, bracketed prefix included.
  bool WaitForMessage(const std::string& text) {
    uint32_t start = GetTickCount();
    while (std::find(messages_.begin(), messages_.end(), text) == messages_.end()) {
      // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
      // it gives 32.
      if (GetTickCount() - start > kGiveUpMs) return false;
      for (std::string& m : JobHarness::TakeMessages()) messages_.push_back(std::move(m));
      YieldProcessor();
    }
    return true;
  }

  Messages Finish() {
    // The check allows a second call, which happens whenever a test calls Finish and the
    // destructor follows. Joining comes before the last collection, so that the job's closing
    // messages are not missed.
    if (thread_.joinable()) thread_.join();
    for (std::string& m : JobHarness::TakeMessages()) messages_.push_back(std::move(m));
    return messages_;
  }

 private:
  Bytes package_;
  // Touched only by the host side; the job's thread uses the package and the harness, so no lock
  // is needed.
  Messages messages_;
  // Must stay the last member. Members are initialised in the order of declaration, and the new
  // thread reads package_ at once.
  std::thread thread_;
};

TEST_F(PreloadTest, AStopDuringANestedJobStopsBothJobs) {
  WriteJob("inner.job", "", "report('inner running')\nwhile true do end");
  struct Case {
    const char* outer;
    const char* last_message;
  } cases[] = {
      // The stop ends the outer job too, with the stop's own message, not the nested failure.
      {"io.preloadjob('inner.job').execute()\nreport('never')", "[1,0]Interrupted!"},
      // The outer script catches the nested job's failure; its own stop hook ends it next.
      {"pcall(io.preloadjob('inner.job').execute)\nreport('never')\nwhile true do end",
       "[1,0]Interrupted!"},
  };
  for (const Case& c : cases) {
    JobThread job(&harness_, c.outer);
    // Without this wait the stop could arrive before the nested job had started, and the test
    // would no longer cover a stop at depth 1.
    ASSERT_TRUE(job.WaitForMessage("[2,-1]inner running"));
    // The depth counts nested jobs only: the outer job alone is 0. It is read here from the host's
    // thread while the job runs on another.
    EXPECT_EQ(NestedJobDepth(), 1u);
    StopScriptJob();
    // The exact list also shows that neither 'never' nor the text "Executing job failed" was
    // reported.
    EXPECT_EQ(job.Finish(), (Messages{"[2,-1]inner running", c.last_message})) << c.outer;
    EXPECT_EQ(NestedJobDepth(), 0u);
  }
}

// A job that executes itself ends at the nesting limit, with one script error that names it
// (each outer level wraps it in its own failure), and leaves nothing behind.
TEST_F(PreloadTest, NestingStopsAtItsLimit) {
  // The outer script runs at depth 0 and the file at depths 1 to 64. The execute called at depth
  // 64 fails the limit check before starting anything, and that error then climbs back through 64
  // nested runs.
  WriteJob("self.job", "", "io.preloadjob('/self.job').execute()");
  Messages messages = Run("io.preloadjob('/self.job').execute()").messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("[1,1] Executing job failed. (Line : 1, Message : ", 0), 0u);
  EXPECT_NE(messages[0].find("Jobs cannot be nested more than 64 levels deep"), std::string::npos);
  size_t levels = 0;
  // Moving one character past each match keeps find from returning the same one for ever.
  for (size_t at = 0; (at = messages[0].find("Executing job failed.", at)) != std::string::npos;
       ++at) {
    ++levels;
  }
  // Each nested run that fails adds the phrase once, while the limit error itself does not contain
  // it, so the count equals the number of levels that ran.
  EXPECT_EQ(levels, kMaxNestedJobs);
  // A plain job on the same harness shows that the refused nesting does not hinder the next run.
  EXPECT_EQ(Run("report('next')").messages, Messages{"[2,-1]next"});
}

TEST_F(PreloadTest, AStopReachesEveryLevelOfNesting) {
  WriteJob("inner.job", "", "report('inner running')\nwhile true do end");
  WriteJob("middle.job", "", "io.preloadjob('inner.job').execute()\nreport('never')");
  JobThread job(&harness_, "pcall(io.preloadjob('middle.job').execute)\nwhile true do end");
  ASSERT_TRUE(job.WaitForMessage("[2,-1]inner running"));
  // The middle and inner jobs count, the outer one does not. The final messages lack 'never', so
  // the middle job did not go on after the inner one was stopped.
  EXPECT_EQ(NestedJobDepth(), 2u);
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]inner running", "[1,0]Interrupted!"}));
}

TEST_F(PreloadTest, TheOuterLoggingSocketSkipsTheNestedJob) {
  vantrel::testing::LoopbackServer tool;
  ASSERT_TRUE(tool.ok());
  std::string logged;
  // The receiver needs its own thread because RunJob blocks this one until the job is over. If no
  // connection comes in time, logged stays empty and the comparison at the end fails.
  std::thread reader([&] {
    if (tool.Accept(static_cast<int>(kGiveUpMs))) {
      logged = tool.ReceiveUntilClosed(static_cast<int>(kGiveUpMs));
    }
  });
  WriteJob("inner.job", "", "image.line(0, 2, 10, 2)");
  JobOutcome outcome = Run(
      "setunits(units.bits)\n"
      "startlogging('127.0.0.1', " + std::to_string(tool.port()) + ")\n"
      "image.line(0, 1, 10, 1)\n"
      "system.flush()\n"
      "io.preloadjob('inner.job').execute()\n"
      "image.line(0, 3, 10, 3)\n");
  // Must come before logged is read, since the reader thread writes it until the connection
  // closes.
  reader.join();
  EXPECT_EQ(outcome.messages, Messages{});
  Trace device = Moves(outcome.records);
  // Guards the iterator arithmetic below; only the last six moves are compared with the expected
  // lines.
  ASSERT_GE(device.size(), 6u);
  EXPECT_EQ(Trace(device.end() - 6, device.end()),
            (Trace{"J 0 1", "M 10 1", "J 0 2", "M 10 2", "J 0 3", "M 10 3"}));
  // The nested job's tail went out while its own run state, without logging, was current.
  DecodedCommands copies = DecodeCommands(reinterpret_cast<const uint8_t*>(logged.data()),
                                          logged.size());
  EXPECT_EQ(copies.error, "");
  EXPECT_EQ(Moves(copies.records), (Trace{"J 0 1", "M 10 1", "J 0 3", "M 10 3"}));
}

TEST_F(PreloadTest, TheOuterJobCountsAsRunningAfterANestedJob) {
  WriteJob("inner.job", "", "report('inner')");
  JobThread job(&harness_, "io.preloadjob('inner.job').execute()\nreport('after')\n"
                           "while true do end");
  // Reported after execute has returned, so the nested job is known to be over while the outer
  // script is still in its loop. Only then does the flag tell whether the nested job's end cleared
  // it too early.
  ASSERT_TRUE(job.WaitForMessage("[2,-1]after"));
  EXPECT_TRUE(GetJobContext().JobRunning.load());
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]inner", "[2,-1]after", "[1,0]Interrupted!"}));
  EXPECT_FALSE(GetJobContext().JobRunning.load());
}

TEST_F(PreloadTest, VectorImagesReplayTheirRecords) {
  const float in = 1.0f / kBitsPerInch;  // one bit, in inches
  // A repeat count stays in force for later records until another replaces it, and each record is
  // repeated in place: with a count of 3 the dot dwells three times before the line is drawn three
  // times. The dwell of 25.9 is cut to 25. A polyline's words are its number of points and a flag,
  // and with the flag at 1 it returns to its first point.
  struct Case {
    const char* name;
    Bytes file;
    Trace moves;
  } cases[] = {
      {"magic alone", [] {
         // Built by hand and not with Finish, so there is no closing word: just the 16 bytes of
         // the header, which must load and replay as nothing.
         Bytes b;
         AppendU32(&b, kSviMagic);
         for (int i = 0; i < 3; ++i) AppendU32(&b, 0);
         return b;
       }(), {}},
      {"a line", SviFile().Record(kSviLine, {10 * in, 0, 0, 20 * in, 0, 0}).Finish(),
       {"J 10 0", "M 20 0"}},
      {"a block before the records",
       SviFile().Block({1, 2, 3}).Record(kSviLine, {10 * in, 0, 0, 20 * in, 0, 0}).Finish(),
       {"J 10 0", "M 20 0"}},
      {"an unknown code is skipped one word",
       SviFile().Words({0x1234}).Record(kSviLine, {10 * in, 0, 0, 20 * in, 0, 0}).Finish(),
       {"J 10 0", "M 20 0"}},
      // The second and third jumps go where the head already is and send nothing.
      {"a dot repeated",
       SviFile()
           .Words({kSviRepeatCount, 3})
           .Record(kSviDot, {7 * in, 8 * in, 0, 25.9f})
           .Record(kSviLine, {0, 0, 0, 5 * in, 0, 0})
           .Finish(),
       {"J 7 8", "W 25", "W 25", "W 25", "J 0 0", "M 5 0", "J 0 0", "M 5 0", "J 0 0", "M 5 0"}},
      {"a closed polyline",
       SviFile()
           .Words({kSviPolyline, 4, 1})
           .Floats({0, 0, 0, 10 * in, 0, 0, 10 * in, 10 * in, 0, 0, 10 * in, 0})
           .Finish(),
       {"J 0 0", "M 10 0", "M 10 10", "M 0 10", "M 0 0"}},
      {"a polyline twice",
       SviFile()
           .Words({kSviRepeatCount, 2, kSviPolyline, 3, 0})
           .Floats({0, 0, 0, 10 * in, 0, 0, 10 * in, 10 * in, 0})
           .Finish(),
       {"J 0 0", "M 10 0", "M 10 10", "J 0 0", "M 10 0", "M 10 10"}},
      {"a polyline of one point",
       SviFile().Words({kSviPolyline, 1, 1}).Floats({0, 0, 0}).Finish(), {}},
      {"a count of 0 or at least 2^31 marks nothing",
       SviFile()
           .Words({kSviRepeatCount, 0})
           .Record(kSviLine, {0, 0, 0, 5 * in, 0, 0})
           .Words({kSviRepeatCount, 0x80000000u})
           .Record(kSviDot, {1 * in, 1 * in, 0, 5})
           .Words({kSviRepeatCount, 1})
           .Record(kSviLine, {0, 9 * in, 0, 5 * in, 9 * in, 0})
           .Finish(),
       {"J 0 9", "M 5 9"}},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Replay(c.file, "v.execute()");
    EXPECT_EQ(outcome.messages, Messages{}) << c.name;
    // A job's first jump is sent even to where the head is already.
    EXPECT_EQ(Moves(outcome.records), c.moves) << c.name;
  }
}

TEST_F(PreloadTest, AnArcEndsAtItsEndPoint) {
  // A quarter circle of radius 0.1 inch about the origin. At 12700 bits per inch the radius is
  // 1270 bits, so the arc runs from 1270 0 to 0 1270.
  Bytes file = SviFile().Record(kSviArc, {0, 0, 0, 0.1f, 0, 1.5707964f}).Finish();
  Trace moves = Moves(Replay(file, "image.line(0, 0, 100, 0)\nv.execute()").records);
  // Two moves belong to image.line, then come the arc's jump and at least two marks. The number of
  // segments is left open; only the start, the end and the absence of further jumps are fixed.
  ASSERT_GE(moves.size(), 5u);
  EXPECT_EQ(moves[2], "J 1270 0");
  EXPECT_EQ(moves.back(), "M 0 1270");
  for (size_t i = 3; i < moves.size(); ++i) EXPECT_EQ(moves[i][0], 'M') << i;
}

TEST_F(PreloadTest, SettingRecordsReachTheStream) {
  Bytes file = SviFile()
                   .Words({kSviJumpDelay, 0xFFFF0123u, kSviMarkDelay, 321, kSviPolygonDelay, 77})
                   .Words({kSviPipelineDelay, 40, kSviLaserOffDelay, 50, kSviLaserOnDelay, 0xFFF6})
                   .Record(kSviLaserPower, {50.0f})
                   .Words({kSviLaserDigital, 0x10005})
                   .Record(kSviLine, {0, 0, 0, 0, 100 / kBitsPerInch, 0})
                   .Record(kSviLine, {0, 100 / kBitsPerInch, 0, 100 / kBitsPerInch,
                                      100 / kBitsPerInch, 0})
                   .Finish();
  JobOutcome outcome = Replay(file, "image.line(5, 5, 6, 5)\nv.execute()");
  std::vector<std::string> described;
  // The mark to x = 6 is the end of image.line, just before the replay. Settings sent at the start
  // of the job come earlier and are left out.
  bool replaying = false;
  for (const CommandRecord& r : outcome.records) {
    if (r.code == kCmdMark && r.x == 6) replaying = true;
    if (!replaying) continue;
    if (r.code == kCmdJump || r.code == kCmdMark) {
      described.push_back(std::string(r.code == kCmdJump ? "jump delay " : "mark delay ") +
                          std::to_string(r.delay));
    } else if (r.code == kCmdLaserPipelineDelay || r.code == kCmdLaserOffDelay ||
               r.code == kCmdLaserOnDelay || r.code == kCmdLaserPower ||
               r.code == kCmdDigitalOut) {
      described.push_back(DescribeCommand(r));
    }
  }
  ASSERT_FALSE(described.empty());
  described.erase(described.begin());  // the mark of image.line
  // The first mark's delay was rewritten to the polygon delay by the mark after it.
  EXPECT_EQ(described,
            (std::vector<std::string>{
                "CmdLaserPipelineDelay value=40", "CmdLaserOffDelay value=50",
                "CmdLaserOnDelay value=65526", "CmdLaserPower value=127",
                "CmdDigitalOut value1=102 value2=5",
                "jump delay 291", "mark delay 77", "mark delay 321"}));
  // The stream carries the delay as 16 unsigned bits, 0xFFF6 = 65526, while the job context holds
  // the same bits as a signed value: 65526 - 65536 = -10.
  EXPECT_EQ(GetJobContext().LaserOnDelay, -10);
}

TEST_F(PreloadTest, AReplayLeavesTheUnitsAndTransformAsTheyWere) {
  Bytes file = SviFile().Record(kSviLine, {0, 0, 0, 0.01f, 0, 0}).Finish();
  WriteFile("a.svi", file);
  // The same line is drawn before and after the replay and must give the same bits. At 500 bits
  // per millimetre the shift of 0.1 is 50 and the line's length is 500, hence 50 500 to 550 500.
  // The replayed 0.01 inch is 127 bits, from 1270 to 1397.
  JobOutcome outcome = Run(
      "setunits(units.millimeters)\n"
      "image.translate(0.1, 0)\n"
      "local v = io.preloadvectorimage('/a.svi')\n"
      "image.line(0, 1, 1, 1)\n"
      "v.execute()\n"
      "image.line(0, 1, 1, 1)\n");
  EXPECT_EQ(outcome.messages, Messages{});
  Trace moves = Moves(outcome.records);
  // The translation of 0.1 is read in inches during the replay: 1270 bits.
  EXPECT_EQ(moves, (Trace{"J 50 500", "M 550 500", "J 1270 0", "M 1397 0", "J 50 500",
                          "M 550 500"}));
  EXPECT_EQ(GetJobContext().Units, kUnitsMillimetres);
}

TEST_F(PreloadTest, AStopEndsALongRepeatedRecord) {
  // The count is the largest that still marks, as values from 2^31 up mark nothing. Over two
  // thousand million dwells cannot finish within the test, so it ends only if the replay itself
  // notices the stop.
  WriteFile("a.svi",
            SviFile().Words({kSviRepeatCount, 0x7FFFFFFF}).Record(kSviDot, {0, 0, 0, 1}).Finish());
  JobThread job(&harness_,
                "local v = io.preloadvectorimage('/a.svi')\n"
                "report('replaying')\n"
                "v.execute()\n");
  ASSERT_TRUE(job.WaitForMessage("[2,-1]replaying"));
  StopScriptJob();
  EXPECT_EQ(job.Finish(), (Messages{"[2,-1]replaying", "[1,0]Interrupted!"}));
  // The replay's pushed transform is gone with it.
  EXPECT_TRUE(GetJobContext().TransformStack.empty());
}

TEST_F(PreloadTest, ANestedJobUsesItsFontsAndGivesTheOuterOnesBack) {
  const std::string rowmans = glyphant::ReadWholeFile(glyphant::kRomanSimplex);
  auto font_file = [&rowmans](const std::string& name) {
    // Both fonts hold the same glyph data and differ only in name, so the outcome of a write
    // depends on which font tables are in force and not on the glyphs.
    std::string file = GLYPHANT_HERSHEY_TAG + name + "\n" + rowmans;
    return Bytes(file.begin(), file.end());
  };
  Bytes outer_font = font_file("outerfont");
  Bytes inner_font = font_file("innerfont");
  // Reports for a font whether image.text succeeded with it. The pcall turns an unknown font into
  // false, so the script goes on to the next one.
  const std::string write =
      "local function write(font)\n"
      "  local t = text.horizontal() t.font = font t.text = 'I' t.height = 100\n"
      "  report(font .. ' ' .. tostring(pcall(image.text, t)))\n"
      "end\n";
  PackageBuilder inner;
  inner.AddFontTable({inner_font});
  inner.AddJobScript(write + "write('outerfont') write('innerfont')");
  WriteFile("inner.job", inner.Finish());
  PackageBuilder outer;
  outer.AddFontTable({outer_font});
  outer.AddJobScript(write +
                     "setunits(units.bits)\n"
                     "io.preloadjob('inner.job').execute()\n"
                     "write('outerfont') write('innerfont')");
  JobOutcome outcome = harness_.RunJob(outer.Finish());
  // The inner job can use the outer font as well as its own. Once it has ended its font is gone
  // again, so the outer script's last write fails while its own font still works.
  EXPECT_EQ(outcome.messages,
            (Messages{"[2,-1]outerfont true", "[2,-1]innerfont true", "[2,-1]outerfont true",
                      "[2,-1]innerfont false"}));
}

}  // namespace
}  // namespace vantrel
