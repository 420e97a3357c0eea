// The vantrel tool as a user runs it: a subprocess with arguments, its exit status, what it
// printed and the files it wrote.
#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/coding.h"
#include "formats/command_decoder.h"
#include "formats/package_builder.h"
#include "formats/package_format.h"
#include "formats/package_reader.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// How a test starts the tool, beyond its arguments.
struct Launch {
  std::vector<std::pair<std::string, std::string>> environment;
  std::string input;    // a file for standard input; empty: the test's own
  std::string output;   // a file for standard output; empty: captured
  bool close_output = false;
  void (*before_exec)() = nullptr;  // runs in the child just before the tool starts
};

Launch Environment(const std::string& name, const std::string& value) {
  Launch l;
  l.environment = {{name, value}};
  return l;
}
Launch Input(const std::string& path) {
  Launch l;
  l.input = path;
  return l;
}
Launch Output(const std::string& path) {
  Launch l;
  l.output = path;
  return l;
}
Launch ClosedOutput() {
  Launch l;
  l.close_output = true;
  return l;
}

// A temporary folder per test, with the tool's output captured in files so that a test can
// watch it while the tool runs.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantrel_tool_test." + std::to_string(getpid()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path File(const std::string& name) const { return dir_ / name; }
  fs::path Script(const std::string& name, const std::string& text) const {
    WriteText(File(name), text);
    return File(name);
  }

  pid_t Start(const std::vector<std::string>& args, const Launch& launch = {}) {
    std::vector<std::string> full = {VANTREL_TOOL};
    full.insert(full.end(), args.begin(), args.end());
    // Both files exist before the tool runs, also when it does not write them.
    WriteText(File("stdout"), "");
    WriteText(File("stderr"), "");
    pid_t pid = fork();
    if (pid == 0) {
      if (launch.before_exec != nullptr) launch.before_exec();
      for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
      std::string output = launch.output.empty() ? File("stdout").string() : launch.output;
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (!launch.input.empty()) dup2(open(launch.input.c_str(), O_RDONLY), 0);
      dup2(out, 1);
      dup2(err, 2);
      if (launch.close_output) close(1);
      std::vector<char*> argv;
      for (std::string& a : full) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  Outcome Wait(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    outcome.out = ReadText(File("stdout"));
    outcome.err = ReadText(File("stderr"));
    return outcome;
  }

  Outcome Tool(const std::vector<std::string>& args, const Launch& launch = {}) {
    return Wait(Start(args, launch));
  }

  // Waits until the tool's standard output holds `text`.
  bool WaitForOutput(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadText(File("stdout")).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  fs::path dir_;
};

TEST_F(ToolTest, ExitStatusAndMessages) {
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string out;
  } cases[] = {
      {"reports", "report('one')\nreport('two')\n", 0, "[2,-1]one\n[2,-1]two\n"},
      {"script error", "report('a')\nerror('boom')\n", 1, "[2,-1]a\n[1,2] boom\n"},
      {"syntax error", "x = = 1", 1, "[1,1] unexpected symbol near '='\n"},
      {"nothing", "", 0, ""},
  };
  for (const Case& c : cases) {
    Outcome o = Tool({"run", Script("job.lua", c.script).string()});
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.err;
    EXPECT_EQ(o.out, c.out) << c.name;
  }
}

// Standard output keeps the engine's message; standard error names the script and shows the
// line. Which script raised it is told by the line that the message points at.
TEST_F(ToolTest, ScriptErrorsArePlaced) {
  std::string job = Script("job.lua", "report('a')\nerror('boom')\n").string();
  std::string calls = Script("calls.lua", "x = 1\nfoo()\n").string();
  std::string reports = Script("reports.lua", "report('p')\n").string();
  Script("tables.lua", "error({})\n");
  std::string accent =
      Script("accent.lua", "local t = text.horizontal() t.font = 'rowmans'\nt.text = 'Caf\xC3\xA9'\n"
                           "image.text(t)\n").string();
  WriteText(File("syntax.lua"), "x = = 1");
  std::string arial = Script("arial.lua", "local t = text.horizontal() t.font = 'Arial'\n"
                                          "t.text = 'x' image.text(t)\n").string();
  std::string opens = Script("opens.lua", "file.opentextfile('/Disk/none/a.txt', 0)\n").string();
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{job}, "[2,-1]a\n[1,2] boom\n",
       "vantrel: line 2 of the job script " + job + ":\n    error('boom')\n"},
      {{job, "--prologue", calls}, "[1,2] attempt to call global 'foo' (a nil value)\n",
       "vantrel: line 2 of the prologue " + calls + ":\n    foo()\n"},
      {{job, "--prologue", reports}, "[2,-1]p\n[2,-1]a\n[1,2] boom\n",
       "vantrel: line 2 of the job script " + job + ":\n    error('boom')\n"},
      {{File("syntax.lua").string()}, "[1,1] unexpected symbol near '='\n",
       "vantrel: line 1 of the job script " + File("syntax.lua").string() + ":\n    x = = 1\n"},
      // The engine's detail of the error: the value's type, the character a font lacks.
      {{File("tables.lua").string()}, "[1,0]\n",
       "vantrel: the error value is a table, not a string or a number, so the error has no "
       "text; raised by the job script " + File("tables.lua").string() + "\n"},
      {{accent, "--font", "rowmans"},
       "[1,3] Embedded font range does not contain the specified character(s)\n",
       "vantrel: line 3 of the job script " + accent + ":\n    image.text(t)\n"
       "vantrel: the font 'rowmans' has no character U+00E9 '\xC3\xA9', character 4 of the text "
       "'Caf\xC3\xA9'\n"},
      // The font asked for and the job's fonts; the file that could not be opened.
      {{arial, "--font", "rowmans"},
       "[1,2] Font name is not correct or it is not embedded\n",
       "vantrel: line 2 of the job script " + arial + ":\n    t.text = 'x' image.text(t)\n"
       "vantrel: the font 'Arial' is not one of the job's fonts: 'rowmans'\n"},
      {{opens},
       "[1,1] File open error occured. Check whether the file path is valid or file exists if "
       "'FileMode' is 'ReadOnly' or 'OpenForEdit'\n",
       "vantrel: line 1 of the job script " + opens + ":\n    file.opentextfile('/Disk/none/a.txt', "
       "0)\nvantrel: the file '\\Disk\\none\\a.txt' cannot be opened: No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Tool(args);
    EXPECT_EQ(o.status, 1) << c.args.back();
    EXPECT_EQ(o.out, c.out) << c.args.back();
    EXPECT_EQ(o.err, c.err) << c.args.back();
  }
  // From a package the scripts are named after it.
  ASSERT_EQ(Tool({"pack", job, "--prologue", calls, "-o", File("job.pkg").string()}).status, 0);
  Outcome o = Tool({"run", File("job.pkg").string()});
  EXPECT_EQ(o.err, "vantrel: line 2 of the prologue from the package " +
                       File("job.pkg").string() + ":\n    foo()\n");
}

TEST_F(ToolTest, UsageAndFileErrorsExitWithTwo) {
  WriteText(File("junk.bin"), std::string(64, 'x'));
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, "no command given"},
      {{"launch"}, "unknown command 'launch'"},
      {{"run"}, "no job given"},
      {{"run", File("missing.lua").string()}, "cannot read"},
      {{"run", File("junk.bin").string()}, "neither a job package nor a .lua job script"},
      {{"run", "x.lua", "--bogus"}, "unknown option '--bogus'"},
      {{"run", "x.lua", "--units", "furlongs"}, "bad value for --units"},
      {{"run", "x.lua", "--package-version", "3"}, "bad value for --package-version"},
      {{"run", "x.lua", "--input", "12=1"}, "bad value for --input '12=1'"},
      {{"pack", "x.lua"}, "no output file given"},
      {{"dump"}, "no stream file given"},
      {{"preview", "s.bin"}, "no output file given"},
  };
  for (const Case& c : cases) {
    Outcome o = Tool(c.args);
    EXPECT_EQ(o.status, 2) << c.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "") << c.err;
  }
  Script("job.lua", "report('x')");
  Outcome o = Tool({"run", File("job.lua").string(), "--preview", File("p.gif").string()});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find(".svg or .png"), std::string::npos) << o.err;
  o = Tool({"run", File("job.lua").string(), "--no-end-signal", "--package-version", "1"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("need package version 2"), std::string::npos) << o.err;
}

// Misuses a user meets on the first day: each is refused with its exit status and a message
// that names the problem, and nothing runs.
TEST_F(ToolTest, MisusesAreRefused) {
  std::string job = Script("job.lua", "report('ran')\n").string();
  Script("fake.ttf", "not a font\n");
  const char bad_package[] = "\xB2\x90\x1A\xFC";
  WriteText(File("bad.pkg"), std::string(bad_package, 4) + std::string(60, '\xFF'));
  WriteText(File("big.lua"), "");
  fs::resize_file(File("big.lua"), uint64_t(3) << 30);  // sparse: nothing to read quickly
  ASSERT_EQ(Tool({"run", job, "--stream", File("s.bin").string()}).status, 0);
  auto f = [&](const char* name) { return File(name).string(); };
  struct Case {
    std::vector<std::string> args;
    Launch launch;
    std::string err;
  } cases[] = {
      // Option conventions.
      {{"run", job, "--bogus"},
       {},
       "vantrel: unknown option '--bogus'\nTry 'vantrel run --help'.\n"},
      {{"dump", "--bogus", f("s.bin")}, {}, "unknown option '--bogus'\nTry 'vantrel dump --help'."},
      {{"run", job, "--preview-jumps"}, {}, "unknown option '--preview-jumps'"},
      {{"run", job, "-stats"},
       {},
       "vantrel: unknown option '-stats': long options take two dashes, as in '--stats'\nTry"},
      {{"run", job, "--preveiw", "p.svg"},
       {},
       "vantrel: unknown option '--preveiw'; did you mean '--preview'?\nTry"},
      {{"run", job, "--stat"}, {}, "unknown option '--stat'; did you mean '--stats'?\nTry"},
      {{"run", job, "--frobnicate"}, {}, "vantrel: unknown option '--frobnicate'\nTry"},
      {{"run", job, "--stats=yes"}, {}, "--stats takes no value"},
      {{"run", job, "--stream", "a", "--stream=b"}, {}, "--stream given more than once"},
      {{"run", job, "--units"}, {}, "--units needs a value (UNITS)"},
      {{"run", job, f("other.lua")}, {}, "more than one job: '"},
      {{"launch"}, {}, "vantrel: unknown command 'launch'\nTry 'vantrel --help'.\n"},
      {{"preview", f("s.bin"), "-o", f("p.gif")}, {}, "the name must end in .svg or .png"},
      // Values out of range.
      {{"run", job, "--cal-x", "0"},
       {},
       "bad value for --cal-x '0': expected bits per millimetre from 1 to 65536"},
      {{"run", job, "--cal-y=nan"}, {}, "bad value for --cal-y 'nan'"},
      {{"run", job, "--cal-z", "1e30"}, {}, "bad value for --cal-z '1e30'"},
      {{"run", job, "--cal-x", "-500"}, {}, "bad value for --cal-x '-500'"},
      {{"run", job, "--speed-override", "0"}, {}, "expected a speed above 0"},
      {{"run", job, "--laser-clock", "0"}, {}, "expected a whole number from 1 to 65535"},
      {{"run", job, "--park", "1,inf,2"}, {}, "bad value for --park"},
      {{"run", job, "--input-timeout", "-1"}, {}, "bad value for --input-timeout"},
      {{"run", job},
       Environment("VANTREL_KRX_POOL_SIZE", "abc"),
       "bad value for VANTREL_KRX_POOL_SIZE 'abc': expected a whole number from 1 to 1073741824"},
      {{"run", job},
       Environment("VANTREL_KRX_POOL_SIZE", "0"),
       "bad value for VANTREL_KRX_POOL_SIZE '0'"},
      {{"run", job},
       Environment("VANTREL_KRX_POOL_SIZE", "2000000000"),
       "bad value for VANTREL_KRX_POOL_SIZE"},
      {{"run", job},
       Environment("VANTREL_KRX_SEGMENT_SIZE", "8388608"),
       "bad value for VANTREL_KRX_SEGMENT_SIZE"},
      // Machine settings are not part of a package.
      {{"pack", job, "--cal-x", "250", "-o", f("p.pkg")},
       {},
       "--cal-x: machine settings are not part of a package"},
      // Files that cannot be read, named with the reason.
      {{"run", f("missing.lua")},
       {},
       "cannot read " + f("missing.lua") + ": No such file or directory"},
      {{"run", dir_.string()}, {}, "cannot read " + dir_.string() + ": Is a directory"},
      {{"run", "/dev/zero"}, {}, "cannot read /dev/zero: not a regular file"},
      {{"preview", "/dev/zero", "-o", f("z.svg")}, {}, "cannot read /dev/zero: not a regular file"},
      {{"verify", "/dev/zero"}, {}, "cannot read /dev/zero: not a regular file"},
      {{"run", f("big.lua")}, {}, "cannot read " + f("big.lua") + ": larger than 1024 MiB"},
      {{"run", "-", "--prologue", "-"},
       Input(job),
       "cannot read the prologue standard input: standard input is read only once"},
      {{"run", f("bad.pkg")}, {}, f("bad.pkg") + " is not a valid job package: "},
      {{"run", job, "--font", f("fake.ttf")},
       {},
       f("fake.ttf") + ": not a font the renderer can read"},
      {{"run", job},
       Environment("VANTREL_KRX1_DEVICE", "/dev/nonexistent"),
       "cannot connect to the device: /dev/nonexistent: No such file or directory"},
      // Outputs are checked before the job runs.
      {{"run", job, "--preview", f("nofolder/x.png")},
       {},
       "cannot write " + f("nofolder/x.png") + ": No such file or directory"},
      {{"run", job, "--stream", dir_.string()},
       {},
       "cannot write " + dir_.string() + ": Is a directory"},
      {{"pack", job, "-o", f("job.lua/x")},
       {},
       "cannot write " + f("job.lua/x") + ": Not a directory"},
      // A failed write to standard output.
      {{"dump", f("s.bin")},
       Output("/dev/full"),
       "cannot write standard output: No space left on device"},
      {{"run", job}, Output("/dev/full"), "cannot write standard output: No space left on device"},
      {{"run", job}, ClosedOutput(), "cannot write standard output: Bad file descriptor"},
      {{"pack", job, "-o", "-"},
       Output("/dev/full"),
       "cannot write standard output: No space left on device"},
  };
  for (const Case& c : cases) {
    std::string name = c.args.empty() ? "" : c.args.back();
    Outcome o = Tool(c.args, c.launch);
    EXPECT_EQ(o.status, 2) << name << "\n" << o.err;
    if (c.err.ends_with("\n")) {
      EXPECT_EQ(o.err, c.err) << name;
    } else {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << name << "\n" << o.err;
    }
    EXPECT_EQ(o.out.find("ran"), std::string::npos) << name << ": the job ran";
  }
}

// The conventions that make a command line work: --name=value, "--" before a file whose name
// starts with "-", "-" for standard input, extensions in any case, --version.
TEST_F(ToolTest, OptionConventions) {
  Script("-job.lua", "setunits(units.millimeters)\nimage.line(0, 0, 3, 4)\nreport('ran')\n");
  Outcome o = Tool({"run", "--stats", "--units=mm", "--preview=" + File("P.PNG").string(), "--",
                    File("-job.lua").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("[2,-1]ran\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("marked length: 5.000 mm"), std::string::npos) << o.out;
  EXPECT_EQ(ReadText(File("P.PNG")).substr(1, 3), "PNG");

  o = Tool({"run", "-"}, Input(File("-job.lua").string()));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "[2,-1]ran\n");
  // A package on standard input is known by its signature; pack writes to standard output.
  ASSERT_EQ(Tool({"pack", File("-job.lua").string(), "-o", "-"}, Output(File("job.pkg").string()))
                .status,
            0);
  o = Tool({"run", "-"}, Input(File("job.pkg").string()));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "[2,-1]ran\n");

  o = Tool({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(std::regex_match(o.out, std::regex("vantrel [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << o.out;
  EXPECT_EQ(Tool({"run", "--version"}).out, o.out);

  // pack does not offer what it refuses.
  EXPECT_EQ(Tool({"pack", "--help"}).out.find("--cal-x"), std::string::npos);
  EXPECT_NE(Tool({"run", "--help"}).out.find("--cal-x"), std::string::npos);
}

TEST_F(ToolTest, EveryCommandHasHelp) {
  for (std::string command : {"run", "pack", "dump", "preview", "verify"}) {
    Outcome o = Tool({command, "--help"});
    EXPECT_EQ(o.status, 0) << command;
    EXPECT_EQ(o.out.rfind("usage: vantrel " + command, 0), 0u) << o.out;
    EXPECT_EQ(Tool({"help", command}).out, o.out) << command;
  }
  Outcome o = Tool({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Exit status"), std::string::npos);
}

TEST_F(ToolTest, StreamIsWhatDumpLists) {
  Script("job.lua",
         "setunits(units.millimeters)\nimage.line(0, 0, 3, 4)\nimage.dot(1, 1, 250)\n");
  Outcome o = Tool({"run", File("job.lua").string(), "--stream", File("s.bin").string(),
                    "--stats"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("marked length: 5.000 mm (2500.0 bits)"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("dots: 1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  CmdDwell: 1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("estimated time: "), std::string::npos) << o.out;

  std::string stream = ReadText(File("s.bin"));
  DecodedCommands decoded =
      DecodeCommands(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  ASSERT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.error;
  ASSERT_GE(decoded.records.size(), 5u);
  EXPECT_EQ(decoded.records.front().code, kCmdJobBegin);
  EXPECT_EQ(decoded.records.back().code, kCmdJobEnd);

  Outcome dump = Tool({"dump", File("s.bin").string()});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::vector<std::string> lines;
  std::istringstream in(dump.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), decoded.records.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const CommandRecord& r = decoded.records[i];
    EXPECT_EQ(lines[i], std::string(8 - std::to_string(r.offset).size(), ' ') +
                            std::to_string(r.offset) + "  " + DescribeCommand(r));
  }
  EXPECT_NE(dump.out.find("CmdMark x=1500 y=2000 z=0 length=2500"), std::string::npos)
      << dump.out;
}

TEST_F(ToolTest, DumpReportsBadRecords) {
  // CmdJobBegin, then a mark cut short; and an unknown code.
  const unsigned char cut[] = {0x41, 0, 0, 0, 0x03, 0xB0, 1, 0};
  const unsigned char unknown[] = {0x41, 0, 0, 0, 0x34, 0x12, 0, 0};
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"truncated", std::string(reinterpret_cast<const char*>(cut), sizeof(cut)),
       "error: truncated CmdMark at offset 4"},
      {"unknown", std::string(reinterpret_cast<const char*>(unknown), sizeof(unknown)),
       "error: unknown command code 0x1234 at offset 4"},
  };
  for (const Case& c : cases) {
    WriteText(File("s.bin"), c.bytes);
    Outcome o = Tool({"dump", File("s.bin").string()});
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.out.rfind("       0  CmdJobBegin value=0\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find(c.error), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.error + 7), std::string::npos) << o.err;
  }
}

struct Png {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool Dark(unsigned x, unsigned y) const {
    const uint8_t* p = &rgba[4 * (size_t(y) * width + x)];
    return p[0] < 128 && p[1] < 128 && p[2] < 128;
  }
};

bool ReadPng(const fs::path& path, Png* png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  png->width = image.width;
  png->height = image.height;
  png->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, png->rgba.data(), 0, nullptr) != 0;
}

TEST_F(ToolTest, PreviewCoversTheMarkedExtent) {
  // Marks span 20 x 10 mm, and half the 0.03 mm spot beyond: the longer side is 1000 pixels,
  // with a margin of 40 on each side (1000 / 20.03 pixels a millimetre). The jump to (40, 40)
  // lies outside and is not drawn unless asked for.
  Script("job.lua",
         "setunits(units.millimeters)\n"
         "image.line(0, 0, 20, 0)\nimage.line(20, 0, 20, 10)\nimage.moveto(40, 40)\n");
  Outcome o = Tool({"run", File("job.lua").string(), "--preview", File("p.png").string(),
                    "--stream", File("s.bin").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  Png png;
  ASSERT_TRUE(ReadPng(File("p.png"), &png));
  EXPECT_EQ(png.width, 1080u);
  EXPECT_EQ(png.height, 581u);
  EXPECT_TRUE(png.Dark(41, 540));     // the start of the first line, bottom left
  EXPECT_TRUE(png.Dark(540, 540));    // halfway along it
  EXPECT_TRUE(png.Dark(1039, 290));   // halfway up the second
  EXPECT_FALSE(png.Dark(540, 290));   // nothing in the middle
  EXPECT_FALSE(png.Dark(5, 5));
  // The scale bar in the bottom margin: 5 mm, about 250 pixels from x = 20.
  EXPECT_TRUE(png.Dark(70, 561));
  EXPECT_FALSE(png.Dark(70, 530));

  // With the jumps the extent reaches (40, 40) mm: a square picture.
  Outcome jumps = Tool({"preview", File("s.bin").string(), "-o", File("j.png").string(),
                        "--jumps"});
  ASSERT_EQ(jumps.status, 0) << jumps.err;
  ASSERT_TRUE(ReadPng(File("j.png"), &png));
  EXPECT_EQ(png.width, 1080u);
  EXPECT_EQ(png.height, 1080u);
}

struct SvgFrame {
  double width = 0, height = 0;  // in mm
  double view[4] = {};
};

bool ReadSvgFrame(const std::string& text, SvgFrame* frame) {
  std::smatch m;
  if (!std::regex_search(text, m,
                         std::regex("<svg[^>]* width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\" "
                                    "viewBox=\"([-0-9.]+) ([-0-9.]+) ([0-9.]+) ([0-9.]+)\""))) {
    return false;
  }
  frame->width = std::stod(m[1]);
  frame->height = std::stod(m[2]);
  for (int i = 0; i < 4; ++i) frame->view[i] = std::stod(m[3 + i]);
  return true;
}

TEST_F(ToolTest, AnSvgPreviewOverALongerFileLeavesNothingOfIt) {
  // The file is written over in place and cut where the new text ends.
  Script("job.lua", "setunits(units.millimeters)\nimage.line(0, 0, 20, 0)\n");
  Outcome fresh = Tool({"run", File("job.lua").string(), "--preview", File("q.svg").string()});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  std::ofstream(File("p.svg")) << std::string(100000, 'x');
  Outcome o = Tool({"run", File("job.lua").string(), "--preview", File("p.svg").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadText(File("p.svg")), ReadText(File("q.svg")));
}

TEST_F(ToolTest, SvgPreviewIsOneToOneInMillimetres) {
  // The same 20 x 10 mm at two calibrations makes the same picture: 20.03 x 10.03 mm of marks
  // and a margin of 4 % of the longer side each way, with the viewBox in the same millimetres.
  Script("job.lua",
         "setunits(units.millimeters)\n"
         "image.line(0, 0, 20, 0)\nimage.line(20, 0, 20, 10)\n");
  std::string first;
  for (const char* cal : {"500", "1000"}) {
    Outcome o = Tool({"run", File("job.lua").string(), "--cal-x", cal, "--cal-y", cal,
                      "--preview", File("p.svg").string(), "--stream", File("s.bin").string()});
    ASSERT_EQ(o.status, 0) << o.err;
    std::string text = ReadText(File("p.svg"));
    SvgFrame frame;
    ASSERT_TRUE(ReadSvgFrame(text, &frame)) << text.substr(0, 400);
    EXPECT_NEAR(frame.width, 20.03 * 1.08, 1e-3) << cal;
    EXPECT_NEAR(frame.height, 10.03 + 20.03 * 0.08, 1e-3) << cal;
    EXPECT_EQ(frame.view[2], frame.width);
    EXPECT_EQ(frame.view[3], frame.height);
    EXPECT_NEAR(frame.view[0], -0.015 - 20.03 * 0.04, 1e-3);
    EXPECT_NEAR(frame.view[1], -(10.015 + 20.03 * 0.04), 1e-3);  // y grows upward
    EXPECT_NE(text.find("stroke-width=\"0.0300\" d=\"M0.0000 0.0000L20.0000 0.0000"),
              std::string::npos) << text;
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    if (first.empty()) first = text;
    EXPECT_EQ(text, first) << cal;

    // The stream file drawn with the calibration it was made with: the same picture.
    Outcome replay = Tool({"preview", File("s.bin").string(), "--cal-x", cal, "--cal-y", cal,
                           "-o", File("r.svg").string()});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(ReadText(File("r.svg")), first) << cal;
  }
}

// The points of the path that follows `marker` in an SVG text.
std::vector<std::pair<double, double>> PathPoints(const std::string& text,
                                                  const std::string& marker) {
  std::vector<std::pair<double, double>> points;
  size_t at = text.find(marker);
  if (at == std::string::npos) return points;
  size_t end = text.find('"', at + marker.size());
  std::string d = text.substr(at + marker.size(), end - at - marker.size());
  std::regex point("[ML](-?[0-9.]+) (-?[0-9.]+)");
  for (std::sregex_iterator i(d.begin(), d.end(), point), last; i != last; ++i) {
    points.emplace_back(std::stod((*i)[1]), -std::stod((*i)[2]));
  }
  return points;
}

TEST_F(ToolTest, PreviewDrawsTheBeam) {
  // A wobbled line circles its path with half the wobble thickness; a plain one and a dot are
  // as wide as the spot.
  Script("job.lua",
         "setunits(units.millimeters)\nlaser.markspeed = 200\n"
         "laser.wobblethickness = 1\nlaser.wobbleoverlap = 50\nlaser.wobbleenabled = true\n"
         "image.line(0, 0, 20, 0)\n"
         "laser.wobbleenabled = false\n"
         "image.line(0, -2, 20, -2)\nimage.dot(5, -4, 100)\n");
  Outcome o = Tool({"run", File("job.lua").string(), "--spot", "0.25", "--preview",
                    File("p.svg").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string text = ReadText(File("p.svg"));
  auto wobble = PathPoints(text, "class=\"mark\" stroke-width=\"0.2500\" d=\"");
  ASSERT_GT(wobble.size(), 100u) << text.substr(0, 2000);
  double low = 0, high = 0;
  for (auto [x, y] : wobble) {
    EXPECT_GE(x, -0.51);
    EXPECT_LE(x, 20.51);
    low = std::min(low, y);
    high = std::max(high, y);
  }
  EXPECT_NEAR(low, -0.5, 0.01);  // 249 bits of amplitude at 500 bits a millimetre
  EXPECT_NEAR(high, 0.5, 0.01);
  EXPECT_NE(text.find("M0.0000 2.0000L20.0000 2.0000"), std::string::npos);
  EXPECT_NE(text.find("class=\"dot\" stroke-width=\"0.2500\" d=\"M5.0000 4.0000h0\""),
            std::string::npos) << text;
  Outcome bad = Tool({"run", File("job.lua").string(), "--spot", "0"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad value for --spot '0'"), std::string::npos) << bad.err;
}

TEST_F(ToolTest, InterruptWhileDrawingStopsTheDrawing) {
  // Long crossing lines take cairo seconds to draw. The job reports once the head has marked
  // everything, at its very end: the Ctrl-C comes when only the drawing is left.
  Script("job.lua",
         "setunits(units.bits)\nfor i = 0, 399999 do\n"
         "  local a = (i * 7919) % 60000 - 30000\n  local b = (i * 104729) % 60000 - 30000\n"
         "  image.line(a, b, b, a)\nend\nlaser.waitforend()\nreport('marked')\n");
  pid_t pid = Start({"run", File("job.lua").string(), "--preview", File("p.png").string()});
  ASSERT_TRUE(WaitForOutput("[2,-1]marked\n"));
  // The report comes just before the job ends; the drawing takes seconds more. A pause well
  // inside that lets a loaded machine finish the job first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("drawing stopped"), std::string::npos) << o.err << o.out;
  Png png;
  EXPECT_TRUE(ReadPng(File("p.png"), &png));
}

TEST_F(ToolTest, MovesClippedAtTheFieldsEdgeAreCountedAndShown) {
  // At 500 bits a millimetre the field reaches about 65.5 mm from the centre: the sides of a
  // 200 mm box lie beyond it, and so do its corners and the jump to the first.
  struct Case {
    const char* name;
    const char* script;
    const char* marked;  // what --stats says
    int clipped;
    bool field;
  } cases[] = {
      {"inside", "image.box(-20, -20, 40, 40, 0)\n", "160.000 mm (80000.0 bits)", 0, false},
      {"beyond", "image.box(-100, -100, 200, 200, 0)\n", "0.000 mm (0.0 bits)", 5, true},
      {"crossing", "image.box(-100, -10, 200, 20, 0)\n", "262.140 mm (131070.0 bits)", 5,
       true},
      // The head holds the two right-hand corners, which the real-time offset takes beyond
      // the field.
      {"held by the head", "image.translaterealtime(60, 0)\nimage.box(-20, -20, 40, 40, 0)\n",
       "131.068 mm (65534.0 bits)", 2, true},
  };
  for (const Case& c : cases) {
    Script("job.lua", std::string("setunits(units.millimeters)\n") + c.script);
    Outcome o = Tool({"run", File("job.lua").string(), "--stats", "--preview",
                      File("p.png").string()});
    ASSERT_EQ(o.status, 0) << c.name << o.err;
    std::string count = std::to_string(c.clipped);
    EXPECT_NE(o.out.find("marked length: " + std::string(c.marked) + "\n"), std::string::npos)
        << c.name << o.out;
    EXPECT_NE(o.out.find("clipped at the field's edge: " + count + " moves\n"),
              std::string::npos) << c.name << o.out;
    EXPECT_EQ(o.err.find("warning: " + count + " moves went beyond the marking field and were "
                         "clipped at its edge") != std::string::npos,
              c.clipped != 0) << c.name << o.err;
    // The field's outline, orange, runs along the picture's margin.
    Png png;
    ASSERT_TRUE(ReadPng(File("p.png"), &png));
    const uint8_t* p = &png.rgba[4 * (size_t(540) * png.width + 40)];
    EXPECT_EQ(p[0] > 200 && p[1] > 100 && p[1] < 200 && p[2] < 100, c.field) << c.name;
  }
}

TEST_F(ToolTest, StreamStatsAndUnitsAreThoseOfTheRun) {
  Script("job.lua",
         "setunits(units.millimeters)\nlaser.power = 50\nlaser.markspeed = 1000\n"
         "image.line(0, 0, 3, 4)\nimage.dot(1, 1, 250)\n");
  Outcome run = Tool({"run", File("job.lua").string(), "--stream", File("s.bin").string(),
                      "--stats"});
  ASSERT_EQ(run.status, 0) << run.err;
  Outcome stats = Tool({"preview", "--stats", File("s.bin").string()});
  ASSERT_EQ(stats.status, 0) << stats.err;
  // The same lines, but for the clipped count that only the engine knows.
  std::string expected = run.out;
  size_t clipped = expected.find("clipped at the field's edge: 0 moves\n");
  ASSERT_NE(clipped, std::string::npos) << expected;
  expected.erase(clipped, std::strlen("clipped at the field's edge: 0 moves\n"));
  EXPECT_EQ(stats.out, expected);

  Outcome dump = Tool({"dump", "--mm", File("s.bin").string()});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const char* line : {"CmdLaserPower value=127  [49.8 %]\n",
                           "CmdMarkSpeed value1=10 value2=5  [1000.0 mm/s]\n",
                           "CmdMark x=1500 y=2000 z=0 length=2500 delay=100  "
                           "[x=3.000 mm y=4.000 mm]\n"}) {
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
  }
  Outcome doubled = Tool({"dump", "--mm", "--cal-x", "1000", "--cal-y", "1000",
                          File("s.bin").string()});
  EXPECT_NE(doubled.out.find("[x=1.500 mm y=2.000 mm]"), std::string::npos) << doubled.out;
  EXPECT_NE(doubled.out.find("[500.0 mm/s]"), std::string::npos) << doubled.out;
}

// A symbol of the given line gap, 'SPOT-4711' in a Code 128 filled by vertical lines as a laser
// marks its bars, or in a DataMatrix filled by horizontal lines.
std::string BarcodeJob(bool matrix, const char* linespace) {
  return std::string("setunits(units.millimeters)\n") +
         (matrix ? "local b = barcodes.datamatrix()\nb.autoexpand = true\nb.height = 12\n"
                   "b.hatchstyle = hatchstyle.horizontal\n"
                 : "local b = barcodes.code128(code128.code128)\nb.width = 30\nb.height = 10\n"
                   "b.hatchstyle = hatchstyle.verticalserpentine\n") +
         "b.text = 'SPOT-4711'\nb.x = -15\nb.y = -5\nb.linespace = " + linespace +
         "\nimage.barcode(b)\n";
}

TEST_F(ToolTest, VerifyReadsWhatTheSpotMarks) {
  // With the 0.03 mm spot a gap of 0.03 mm fills each bar and module; one of 0.1 mm leaves them
  // in stripes that no reader takes for a bar or a module. A wider spot fills the wider gap.
  struct Case {
    const char* name;
    bool matrix;
    const char* linespace;
    std::vector<std::string> spot;
    int status;
    const char* line;
  } cases[] = {
      {"fitting gap", false, "0.03", {}, 0, "Code128 \"SPOT-4711\" at -15."},
      {"gap too wide", false, "0.1", {}, 1, "unreadable: nothing read in the marked area at -15."},
      {"spot as wide as the gap", false, "0.1", {"--spot", "0.1"}, 0,
       "Code128 \"SPOT-4711\" at -15."},
      {"matrix, fitting gap", true, "0.03", {}, 0, "DataMatrix \"SPOT-4711\" at -15."},
      {"matrix, gap too wide", true, "0.1", {}, 1, "not read: \"SPOT-4711\""},
  };
  for (const Case& c : cases) {
    Script("job.lua", BarcodeJob(c.matrix, c.linespace));
    std::vector<std::string> args = {"verify", File("job.lua").string(), "--expect", "SPOT-4711"};
    args.insert(args.end(), c.spot.begin(), c.spot.end());
    Outcome o = Tool(args);
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.out << o.err;
    EXPECT_NE(o.out.find(c.line), std::string::npos) << c.name << "\n" << o.out;
    EXPECT_EQ(o.out.find("not read: \"SPOT-4711\"") != std::string::npos, c.status == 1)
        << o.out;

    // A stream file of the same job reads the same.
    ASSERT_EQ(Tool({"run", File("job.lua").string(), "--stream", File("s.bin").string()}).status,
              0);
    args[1] = File("s.bin").string();
    Outcome stream = Tool(args);
    EXPECT_EQ(stream.status, c.status) << c.name;
    EXPECT_EQ(stream.out, o.out) << c.name;
  }
}

TEST_F(ToolTest, VerifyReadsTheBarcodeExample) {
  Outcome o = Tool({"verify", std::string(VANTREL_EXAMPLES) + "/barcodes.lua", "--expect",
                    "VT-2026-0042", "--expect", "LOT 4711 / 2026-12-22"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(o.out, m,
                                std::regex("DataMatrix \"LOT 4711 / 2026-12-22\" at "
                                           "([-0-9.]+),([-0-9.]+) mm, ([0-9.]+) x ([0-9.]+) mm")))
      << o.out;
  // lot.x = 13, lot.y = -10, lot.height = 20: a 20 mm square.
  EXPECT_NEAR(std::stod(m[1]), 13, 0.2);
  EXPECT_NEAR(std::stod(m[2]), -10, 0.2);
  EXPECT_NEAR(std::stod(m[3]), 20, 0.2);
  EXPECT_NEAR(std::stod(m[4]), 20, 0.2);
  EXPECT_EQ(o.out.find("unreadable"), std::string::npos) << o.out;
}

// A job marking one barcode object built by `ctor`, its lower left corner placed so that its
// centre lies at the field's centre after it is turned by `angle`.
struct Marked {
  const char* ctor;
  const char* text;
  double width, height;  // mm; a DataMatrix's height only (its width follows)
  double angle, linespace;
  const char* hatch;
  std::string extra;  // more members, or marks after the symbol
};

std::string SymbolJob(const Marked& m, bool matrix, double matrix_width) {
  double w = matrix ? matrix_width : m.width, h = m.height, a = m.angle * 3.14159265358979 / 180;
  double x = -(std::cos(a) * w / 2 - std::sin(a) * h / 2);
  double y = -(std::sin(a) * w / 2 + std::cos(a) * h / 2);
  std::ostringstream s;
  s.precision(10);
  s << "setunits(units.millimeters)\nlocal b = " << m.ctor << "\nb.text = '" << m.text << "'\n"
    << "b.x = " << x << "\nb.y = " << y << "\nb.angle = " << m.angle << "\nb.height = " << h
    << "\nb.linespace = " << m.linespace << "\nb.hatchstyle = hatchstyle." << m.hatch << "\n";
  if (!matrix) s << "b.width = " << w << "\n";
  s << m.extra << "image.barcode(b)\n";
  return s.str();
}

struct Symbology {
  const char* name;  // as verify names it
  const char* ctor;
  const char* text;
  const char* reads;
  double modules;  // across the symbol (a DataMatrix: its rows, and its columns after them)
  double columns;
  const char* members;
};

const Symbology kSymbologies[] = {
    {"Code128", "barcodes.code128(code128.code128)", "ABC-123", "ABC-123", 112, 0, ""},
    {"Code39", "barcodes.code39()", "ABC123", "ABC123", 127, 0, ""},
    {"EAN-13", "barcodes.ean(ean.ean13)", "590123412345", "5901234123457", 95, 0, ""},
    {"EAN-13", "barcodes.ean(ean.ean13p2)", "59012341234512", "5901234123457 12", 124, 0, ""},
    {"EAN-13", "barcodes.ean(ean.ean13p5)", "59012341234554321", "5901234123457 54321", 151, 0,
     ""},
    {"UPC-A", "barcodes.upca(upca.upca)", "03600029145", "036000291452", 95, 0, ""},
    {"ITF", "barcodes.code2of5()", "123456", "123456", 63, 0, ""},
    {"Codabar", "barcodes.codabar()", "A1234B", "A1234B", 75, 0, ""},
    {"DataMatrix", "barcodes.datamatrix()", "HELLO-42", "HELLO-42", 14, 14,
     "b.autoexpand = true\n"},
    {"DataMatrix", "barcodes.datamatrix()", "HELLO-42", "HELLO-42", 12, 26,
     "b.matrixsize = datamatrixsize.S12x26\n"},
};

class VerifyTableTest : public ToolTest, public ::testing::WithParamInterface<size_t> {};

// Every symbology at every angle, each at one of a spread of module sizes (0.1 to 0.5 mm) and
// spots (0.02 to 0.12 mm), hatched in turn each way with lines as far apart as the spot: each
// reads back exactly, once, at its angle, with a passing grade (hatch lines across a bar's
// width round it to whole lines, which costs decodability: C is what such a symbol earns).
TEST_P(VerifyTableTest, ReadsEverySymbologyAtAnySizeSpotAndAngle) {
  const Symbology& sym = kSymbologies[GetParam()];
  bool matrix = sym.columns > 0;
  const double angles[] = {0, 17, 30, 45, 90, 135, 180};
  const struct {
    double module, spot;
  } sizes[] = {{0.1, 0.02}, {0.5, 0.12}, {0.2, 0.05}, {0.33, 0.08}, {0.15, 0.03}, {0.4, 0.1},
               {0.25, 0.06}, {0.12, 0.04}, {0.3, 0.07}, {0.45, 0.11}, {0.18, 0.02}};
  const char* linear_hatches[] = {"verticalserpentine", "vertical", "horizontal",
                                  "horizontalserpentine"};
  const char* matrix_hatches[] = {"horizontal", "vertical", "horizontalserpentine"};
  for (size_t i = 0; i < std::size(angles); ++i) {
    size_t pick = GetParam() * 3 + i;
    double module = sizes[pick % std::size(sizes)].module;
    double spot = sizes[pick % std::size(sizes)].spot;
    // What the field holds: 60 mm across at most.
    module = std::min(module, 60 / (matrix ? sym.columns : sym.modules));
    Marked m{sym.ctor,
             sym.text,
             module * sym.modules,
             matrix ? module * sym.modules : 10,
             angles[i],
             spot,
             matrix ? matrix_hatches[pick % 3] : linear_hatches[pick % 4],
             sym.members};
    Script("job.lua", SymbolJob(m, matrix, module * sym.columns));
    std::ostringstream spot_text;
    spot_text << spot;
    Outcome o = Tool({"verify", File("job.lua").string(), "--spot", spot_text.str()});
    std::string what = std::string(sym.reads) + " at " + std::to_string(angles[i]) +
                       " degrees, module " + std::to_string(module) + ", spot " +
                       spot_text.str() + ", " + m.hatch + "\n" + o.out + o.err;
    EXPECT_EQ(o.status, 0) << what;
    std::smatch found;
    std::regex line(std::string("^") + sym.name + " \"" + sym.reads +
                    "\" at [-0-9.,]+ mm, [0-9.]+ x [0-9.]+ mm, angle ([0-9.]+), grade ([A-F])");
    ASSERT_TRUE(std::regex_search(o.out, found, line)) << what;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << what;
    double turn = std::fmod(std::fabs(std::stod(found[1]) - angles[i]), 360);
    EXPECT_LT(std::min(turn, 360 - turn), 1.0) << what;
    EXPECT_LE(found[2].str()[0], 'C') << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Symbologies, VerifyTableTest,
                         ::testing::Range(size_t{0}, std::size(kSymbologies)));

// Lines farther apart than the spot leave a symbol in stripes, and a scratch across it breaks
// its bars or its finder: such a symbol grades low or does not read, and --min-grade C fails.
TEST_F(ToolTest, VerifyGradesStripedAndDamagedSymbolsLow) {
  // A band of marks 0.6 mm wide from corner to corner of the symbol.
  std::string scratch;
  for (int i = 0; i < 20; ++i) {
    double d = i * 0.03;
    scratch += "image.line(" + std::to_string(-15 + d) + ", -5, " + std::to_string(15 + d) +
               ", 5)\n";
  }
  std::string matrix_scratch;
  for (int i = 0; i < 20; ++i) {
    double d = i * 0.03;
    matrix_scratch += "image.line(-7, " + std::to_string(-6 + d) + ", 7, " +
                      std::to_string(-6 + d) + ")\n";
  }
  const struct {
    const char* name;
    Marked marked;
    bool matrix;
  } cases[] = {
      {"bars in stripes", {"barcodes.code128(code128.code128)", "ABC-123", 30, 10, 0, 0.1,
                           "vertical", ""}, false},
      {"bars in stripes, turned", {"barcodes.code39()", "ABC123", 30, 10, 30, 0.12,
                                   "verticalserpentine", ""}, false},
      {"scratched bars", {"barcodes.code128(code128.code128)", "ABC-123", 30, 10, 0, 0.03,
                          "verticalserpentine", ""}, false},
      {"modules in stripes", {"barcodes.datamatrix()", "HELLO-42", 12, 12, 0, 0.1, "horizontal",
                              "b.autoexpand = true\n"}, true},
      {"scratched finder", {"barcodes.datamatrix()", "HELLO-42", 12, 12, 0, 0.03, "horizontal",
                            "b.autoexpand = true\n"}, true},
  };
  for (const auto& c : cases) {
    std::string job = SymbolJob(c.marked, c.matrix, c.marked.width);
    if (std::string(c.name) == "scratched bars") job += scratch;
    if (std::string(c.name) == "scratched finder") job += matrix_scratch;
    Script("job.lua", job);
    Outcome o = Tool({"verify", File("job.lua").string(), "--min-grade", "C", "--expect",
                      c.marked.text});
    EXPECT_EQ(o.status, 1) << c.name << "\n" << o.out << o.err;
    std::smatch found;
    if (std::regex_search(o.out, found, std::regex(std::string("\"") + c.marked.text +
                                                   "\" at .* grade ([A-F])"))) {
      EXPECT_GE(found[1].str()[0], 'D') << c.name << "\n" << o.out;
    }
  }
}

// A name plate: a frame, text in an outline font and a single-stroke font, a star, a filled
// logo, a row of dots, a scale of ticks, and two symbols. Only the symbols make lines.
TEST_F(ToolTest, VerifyReportsOnlyTheSymbolsOfANamePlate) {
  Script("plate.lua", R"(setunits(units.millimeters)
image.box(-60, -30, 120, 60, 0)
local t = text.horizontal()
t.font = "DejaVu Sans"
t.height = 4
t.x = -55
t.y = 20
t.text = "VANTREL 4711 | SERIAL 0042-IIII-1111"
image.text(t)
local h = text.horizontal()
h.font = "rowmans"
h.height = 5
h.x = -55
h.y = 12
h.text = "Made in 2026 - lll 111 |||"
image.text(h)
for i = 0, 9 do
  local a = math.rad(90 + i * 36)
  local r = (i % 2 == 0) and 8 or 3
  image.line(40 + r * math.cos(a), 15 + r * math.sin(a),
             40 + ((i % 2 == 0) and 3 or 8) * math.cos(a + math.rad(36)),
             15 + ((i % 2 == 0) and 3 or 8) * math.sin(a + math.rad(36)))
end
for y = -8, 8, 0.03 do
  local half = math.sqrt(64 - y * y)
  image.line(20 - half, -10 + y, 20 + half, -10 + y)
end
for i = 0, 20 do
  local len = (i % 5 == 0) and 6 or 3
  image.line(-55 + i * 1.5, -28, -55 + i * 1.5, -28 + len)
end
for i = 0, 9 do image.dot(35 + i * 2, -25, 200) end
local c = barcodes.code128(code128.code128)
c.text = "SN-0042"
c.x = -55
c.y = -20
c.width = 30
c.height = 10
c.linespace = 0.03
c.hatchstyle = hatchstyle.verticalserpentine
image.barcode(c)
local d = barcodes.datamatrix()
d.text = "PLATE 0042"
d.autoexpand = true
d.x = 35
d.y = -20
d.height = 10
d.linespace = 0.03
d.hatchstyle = hatchstyle.horizontal
image.barcode(d)
)");
  Outcome o = Tool({"verify", File("plate.lua").string(), "--font",
                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--font", "rowmans",
                    "--min-grade", "B"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
  EXPECT_NE(o.out.find("Code128 \"SN-0042\" at "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("DataMatrix \"PLATE 0042\" at "), std::string::npos) << o.out;
}

// --format json: one object per symbol with its place, angle, grade and the parameters of its
// kind; --min-grade takes a letter or a number and fails below it.
TEST_F(ToolTest, VerifyWritesJsonAndHoldsTheLeastGrade) {
  Marked linear{"barcodes.code128(code128.code128)", "JSON-1", 30, 10, 30, 0.03,
                "verticalserpentine", ""};
  Script("job.lua", SymbolJob(linear, false, 0));
  Outcome o = Tool({"verify", File("job.lua").string(), "--format", "json"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  nlohmann::json read = nlohmann::json::parse(o.out);
  ASSERT_EQ(read.size(), 1u) << o.out;
  const nlohmann::json& symbol = read[0];
  EXPECT_EQ(symbol["symbology"], "Code128");
  EXPECT_EQ(symbol["text"], "JSON-1");
  EXPECT_NEAR(symbol["angle"].get<double>(), 30, 0.5);
  EXPECT_NEAR(symbol["position"]["x"].get<double>(), 0, 0.1);  // centred on the field
  EXPECT_NEAR(symbol["position"]["y"].get<double>(), 0, 0.1);
  EXPECT_NEAR(symbol["size"]["width"].get<double>(), 30, 0.1);
  EXPECT_NEAR(symbol["size"]["height"].get<double>(), 10, 0.1);
  for (const char* name : {"symbol_contrast", "min_reflectance", "min_edge_contrast",
                           "modulation", "defects", "decodability", "decode"}) {
    EXPECT_TRUE(symbol["parameters"].contains(name)) << name;
  }
  EXPECT_EQ(symbol["parameters"]["decode"]["grade"], "A");
  char grade = symbol["grade"].get<std::string>()[0];
  ASSERT_LE(grade, 'B') << o.out;

  Marked matrix{"barcodes.datamatrix()", "JSON-2", 12, 12, 0, 0.03, "horizontal",
                "b.autoexpand = true\n"};
  Script("matrix.lua", SymbolJob(matrix, true, 12));
  nlohmann::json matrix_read =
      nlohmann::json::parse(Tool({"verify", File("matrix.lua").string(), "--format", "json"}).out);
  ASSERT_EQ(matrix_read.size(), 1u);
  for (const char* name : {"symbol_contrast", "modulation", "axial_nonuniformity",
                           "grid_nonuniformity", "fixed_pattern_damage", "decode"}) {
    EXPECT_TRUE(matrix_read[0]["parameters"].contains(name)) << name;
  }


  EXPECT_EQ(Tool({"verify", File("job.lua").string(), "--min-grade", std::string(1, grade)})
                .status, 0);
  EXPECT_EQ(Tool({"verify", File("job.lua").string(), "--min-grade", "f"}).status, 0);
  EXPECT_EQ(Tool({"verify", File("job.lua").string(), "--min-grade", "0"}).status, 0);
  if (grade > 'A') {
    Outcome below = Tool({"verify", File("job.lua").string(), "--min-grade", "A"});
    EXPECT_EQ(below.status, 1);
    EXPECT_NE(below.out.find("below grade A: Code128 \"JSON-1\""), std::string::npos) << below.out;
  }
  for (const char* bad : {"G", "4.5", "AB", ""}) {
    Outcome usage = Tool({"verify", File("job.lua").string(), "--min-grade", bad});
    EXPECT_EQ(usage.status, 2) << bad;
    EXPECT_NE(usage.err.find("expected a grade"), std::string::npos) << usage.err;
  }
  EXPECT_EQ(Tool({"verify", File("job.lua").string(), "--format", "xml"}).status, 2);
  // Nothing to read is no pass.
  Script("line.lua", "setunits(units.millimeters)\nimage.line(0, 0, 10, 0)\n");
  Outcome none = Tool({"verify", File("line.lua").string(), "--min-grade", "F"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("below grade F: no symbol read"), std::string::npos) << none.out;
  EXPECT_EQ(Tool({"verify", File("line.lua").string()}).status, 0);
}

// An EAN-13 at its nominal size and a Code 128 turned by the script's transform, both hatched
// 0.03 mm apart, read at every spot from the gap's width up to the width of their narrow bars'
// third: each spot only fattens the bars.
TEST_F(ToolTest, VerifyReadsThroughTheTransformAtEverySpot) {
  Script("job.lua", R"(setunits(units.millimeters)
local e = barcodes.ean(ean.ean13)
e.text = "590123412345"
e.x = -60
e.y = 10
e.width = 37.29
e.height = 25.9
e.linespace = 0.03
e.hatchstyle = hatchstyle.verticalserpentine
image.barcode(e)
image.rotate(30)
local c = barcodes.code128(code128.code128)
c.text = "ROT-30"
c.x = 0
c.y = -20
c.width = 30
c.height = 10
c.linespace = 0.03
c.hatchstyle = hatchstyle.verticalserpentine
image.barcode(c)
)");
  for (const char* spot : {"0.03", "0.05", "0.1"}) {
    Outcome o = Tool({"verify", File("job.lua").string(), "--spot", spot, "--min-grade", "B"});
    EXPECT_EQ(o.status, 0) << spot << "\n" << o.out << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << spot << "\n" << o.out;
    EXPECT_NE(o.out.find("EAN-13 \"5901234123457\" at -60."), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Code128 \"ROT-30\" at 4.9"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("angle 30.0"), std::string::npos) << o.out;
  }
}

// The hardware's job transform turns what is marked: a 20 x 10 mm L drawn after a real-time
// rotation by 90 degrees stands 10 wide and 20 high, unless the stream switches the hardware's
// transform off first.
TEST_F(ToolTest, RealtimeRotationTurnsThePreview) {
  struct Case {
    const char* name;
    const char* before;
    unsigned width, height;
    unsigned top_x;  // where the top of the picture is marked: the end of the upright line
  } cases[] = {{"rotated", "", 581, 1080, 540},
               {"switched off", "image.realtimetransformenabled(false)\n", 1080, 581, 40}};
  for (const Case& c : cases) {
    Script("job.lua", std::string("setunits(units.millimeters)\nimage.rotaterealtime(90)\n") +
                          c.before + "image.line(0, 0, 20, 0)\nimage.line(0, 0, 0, 10)\n");
    Outcome o = Tool({"run", File("job.lua").string(), "--preview", File("p.png").string()});
    ASSERT_EQ(o.status, 0) << c.name << "\n" << o.err;
    Png png;
    ASSERT_TRUE(ReadPng(File("p.png"), &png)) << c.name;
    EXPECT_EQ(png.width, c.width) << c.name;
    EXPECT_EQ(png.height, c.height) << c.name;
    EXPECT_TRUE(png.Dark(c.top_x, 41)) << c.name;
  }
}

// On a conveyor the beam follows the part: the box of the on-the-fly example is drawn out
// along the travel. A recorded encoder that counts as steadily draws the same picture.
TEST_F(ToolTest, OnTheFlyExampleFollowsTheConveyor) {
  fs::path job = fs::path(VANTREL_EXAMPLES) / "motf.lua";
  std::string readings;
  for (int ms = 0; ms <= 5000; ++ms) readings += std::to_string(ms * 100) + "\n";
  WriteText(File("encoder.txt"), readings);
  struct Case {
    const char* name;
    std::vector<std::string> conveyor;
  } cases[] = {{"still", {}},
               {"steady", {"--conveyor", "100"}},
               {"recorded", {"--conveyor", File("encoder.txt").string()}}};
  std::vector<Png> pictures;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", job.string(), "--preview", File("p.png").string()};
    args.insert(args.end(), c.conveyor.begin(), c.conveyor.end());
    Outcome o = Tool(args);
    ASSERT_EQ(o.status, 0) << c.name << "\n" << o.err;
    EXPECT_EQ(o.err, "") << c.name;
    pictures.emplace_back();
    ASSERT_TRUE(ReadPng(File("p.png"), &pictures.back())) << c.name;
  }
  EXPECT_EQ(pictures[0].width, 1080u);  // the 30 x 12 mm box as drawn
  EXPECT_EQ(pictures[0].height, 481u);
  EXPECT_EQ(pictures[1].width, 1080u);
  EXPECT_LT(pictures[1].height, 400u);
  EXPECT_EQ(pictures[2].height, pictures[1].height);
  EXPECT_EQ(pictures[2].rgba, pictures[1].rgba);

  Outcome bad = Tool({"run", job.string(), "--conveyor", File("missing.txt").string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad value for --conveyor"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("expected encoder counts per millisecond"), std::string::npos) << bad.err;
}

// The stream file grows as the device takes the bytes, not when the job is over: a job that
// keeps running after a flush (until the test lets it end by making a file) already has its
// mark in the file.
TEST_F(ToolTest, StreamIsWrittenAsTheDeviceReceivesIt) {
  fs::create_directories(File("root"));
  setenv("VANTREL_CONTROLLER_ROOT", File("root").c_str(), 1);
  Script("job.lua",
         "image.line(0, 0, 100, 0)\nsystem.flush()\nreport('flushed')\n"
         "while not pcall(file.openbinaryfile, 'go', filemode.readonly) do end\n");
  pid_t pid = Start({"run", File("job.lua").string(), "--stream", File("s.bin").string()});
  unsetenv("VANTREL_CONTROLLER_ROOT");
  ASSERT_TRUE(WaitForOutput("[2,-1]flushed\n"));
  auto has_mark = [&] {
    std::string stream = ReadText(File("s.bin"));
    DecodedCommands decoded =
        DecodeCommands(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    for (const CommandRecord& r : decoded.records) {
      if (r.code == kCmdMark && r.x > 0) return true;
    }
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!has_mark() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(has_mark());
  WriteText(File("root") / "go", "");
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "[2,-1]flushed\n");
}

TEST_F(ToolTest, InterruptStopsTheJob) {
  Script("job.lua", "report('started')\nwhile true do end\n");
  pid_t pid = Start({"run", File("job.lua").string(), "--stream", File("s.bin").string()});
  ASSERT_TRUE(WaitForOutput("[2,-1]started\n"));
  kill(pid, SIGINT);
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find("Interrupted!"), std::string::npos) << o.out;
  // A stopped job sends no job end.
  std::string stream = ReadText(File("s.bin"));
  DecodedCommands decoded =
      DecodeCommands(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  for (const CommandRecord& r : decoded.records) EXPECT_NE(r.code, kCmdJobEnd);
}

// Every kind of job ends at a Ctrl-C, however it tries to go on.
TEST_F(ToolTest, InterruptStopsEveryKindOfJob) {
  const char* kinds[] = {
      "coroutine.resume(coroutine.create(function() while true do end end))",
      "coroutine.wrap(function() coroutine.wrap(function() while true do end end)() end)()",
      "while true do pcall(function() while true do end end) end",
      "while true do pcall(sleep, 100000) end",
      "xpcall(function() error('x') end, function() while true do end end)",
  };
  for (const char* kind : kinds) {
    Script("job.lua", std::string("report('started')\n") + kind + "\nreport('went on')\n");
    pid_t pid = Start({"run", File("job.lua").string()});
    ASSERT_TRUE(WaitForOutput("[2,-1]started\n")) << kind;
    kill(pid, SIGINT);
    Outcome o = Wait(pid);
    EXPECT_EQ(o.status, 1) << kind << "\n" << o.err;
    EXPECT_EQ(o.out, "[2,-1]started\n[1,0]Interrupted!\n") << kind;
  }
}

// A Ctrl-C that comes before the job has begun, even to a tool started with the signal ignored
// (as a shell starts a job in the background), stops it: nothing runs, nothing is marked.
TEST_F(ToolTest, InterruptBeforeTheJobBeginsStopsIt) {
  Script("job.lua", "report('ran')\nimage.line(0, 0, 1, 1)\n");
  Launch interrupted;
  interrupted.before_exec = [] {
    signal(SIGINT, SIG_IGN);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    raise(SIGINT);  // pending across the exec
  };
  pid_t pid = Start({"run", File("job.lua").string(), "--stream", File("s.bin").string()},
                    interrupted);
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(ReadText(File("s.bin")), "");
}

bool PoolSectionExists(pid_t pid) {
  std::string prefix = "vantrel.KRX1BufferPool." + std::to_string(pid) + ".";
  for (const auto& entry : fs::directory_iterator("/dev/shm")) {
    if (entry.path().filename().string().starts_with(prefix)) return true;
  }
  return false;
}

// However the tool ends short of SIGKILL, the driver's pool section does not stay behind.
TEST_F(ToolTest, EveryEndRemovesThePoolSection) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    int status;
  } cases[] = {
      {"SIGTERM", {SIGTERM}, 1},          {"SIGHUP", {SIGHUP}, 1},
      {"two SIGINT", {SIGINT, SIGINT}, 1}, {"SIGQUIT", {SIGQUIT}, 128 + SIGQUIT},
      {"SIGSEGV", {SIGSEGV}, 128 + SIGSEGV},
  };
  std::string job = Script("job.lua", "report('started')\nwhile true do end\n").string();
  for (const Case& c : cases) {
    pid_t pid = Start({"run", job});
    ASSERT_TRUE(WaitForOutput("[2,-1]started\n")) << c.name;
    EXPECT_TRUE(PoolSectionExists(pid)) << c.name;
    for (int signal : c.signals) kill(pid, signal);
    Outcome o = Wait(pid);
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.err;
    EXPECT_FALSE(PoolSectionExists(pid)) << c.name;
  }

  // A reader that goes away (`vantrel run job.lua | head -1`): the next write fails and ends
  // the run.
  ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);
  Script("talks.lua", "while true do report('x') end\n");
  pid_t pid = Start({"run", File("talks.lua").string()}, Output(File("pipe").string()));
  int reader = open(File("pipe").c_str(), O_RDONLY);
  char byte;
  ASSERT_EQ(read(reader, &byte, 1), 1);
  EXPECT_TRUE(PoolSectionExists(pid));
  close(reader);
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("cannot write standard output: Broken pipe"), std::string::npos) << o.err;
  EXPECT_FALSE(PoolSectionExists(pid));
}

TEST_F(ToolTest, SignalsPauseAndResumeTheJob) {
  Script("job.lua",
         "report('started')\nlocal t = 0\nfor i = 1, 60000000 do t = t + i end\n"
         "report('finished')\n");
  pid_t pid = Start({"run", File("job.lua").string()});
  ASSERT_TRUE(WaitForOutput("[2,-1]started\n"));
  kill(pid, SIGUSR1);
  ASSERT_TRUE(WaitForOutput("Job paused."));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadText(File("stdout")).find("finished"), std::string::npos);
  kill(pid, SIGUSR2);
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 0) << o.err;
  size_t paused = o.out.find("Job paused."), resumed = o.out.find("Job resumed.");
  size_t finished = o.out.find("[2,-1]finished");
  ASSERT_NE(resumed, std::string::npos) << o.out;
  ASSERT_NE(finished, std::string::npos) << o.out;
  EXPECT_LT(paused, resumed);
  EXPECT_LT(resumed, finished);
}

// The progress line on a terminal, cleared at the end and before every message, so that a
// message does not run on from the line's end.
TEST_F(ToolTest, LongJobShowsProgressOnATerminal) {
  // The job holds until the input comes at 1.5 s; the progress line shows from 1 s on.
  Script("job.lua",
         "io.waitforio(pin.din.userin1, trigger.level.high, 0, 0)\n"
         "io.writedigital(pin.dout.userout1, 1)\n"
         "system.flush()\n"
         "while not io.readpin(pin.dout.userout1) do end\n"
         "report('done')\n");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 1);
    dup2(slave, 2);
    execl(VANTREL_TOOL, VANTREL_TOOL, "run", File("job.lua").c_str(), "--input", "1=1@1500",
          nullptr);
    _exit(127);
  }
  close(slave);
  std::string terminal;
  char buffer[256];
  for (ssize_t n; (n = read(master, buffer, sizeof(buffer))) > 0;) terminal.append(buffer, n);
  close(master);
  Outcome o = Wait(pid);
  EXPECT_EQ(o.status, 0);
  size_t progress = terminal.find("vantrel: ");
  size_t message = terminal.find("[2,-1]done\r\n");
  ASSERT_NE(progress, std::string::npos) << terminal;
  ASSERT_NE(message, std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" records, marked "), std::string::npos) << terminal;
  EXPECT_LT(progress, message);
  EXPECT_EQ(terminal.substr(message - 4, 4), "\r\033[K") << terminal;
  // A line drawn after the message is cleared at the end.
  std::string rest = terminal.substr(message + std::strlen("[2,-1]done\r\n"));
  EXPECT_TRUE(rest.empty() || rest.ends_with("\r\033[K")) << terminal;

  // Not on a terminal: no progress line.
  o = Tool({"run", File("job.lua").string(), "--input", "1=1@1500"});
  EXPECT_EQ(o.out, "[2,-1]done\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(ToolTest, PackWritesThePackageThatRunRuns) {
  Script("job.lua", "report('packed')\n");
  Script("pro.lua", "report('prologue')\n");
  Outcome o = Tool({"pack", File("job.lua").string(), "--prologue", File("pro.lua").string(),
                    "--units", "mm", "--park", "1,2,3", "--font", "rowmans", "-o",
                    File("job.pkg").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string bytes = ReadText(File("job.pkg"));
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_TRUE(PackageReader::IsPackageFile(data, bytes.size()));
  PackageReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(data, bytes.size(), &error)) << error;
  std::vector<uint32_t> types;
  for (size_t i = 0; i < reader.EntryCount(); ++i) types.push_back(reader.Entry(i).Type);
  EXPECT_EQ(types, (std::vector<uint32_t>{kSectionJobSettings, kSectionPrologueScript,
                                          kSectionFontTable, kSectionJobScript}));
  JobSettings settings = reader.ReadJobSettings(reader.Entry(0));
  EXPECT_EQ(settings.Units, 2u);
  EXPECT_TRUE(settings.Park);
  EXPECT_EQ(settings.ParkZ, 3.0f);
  EXPECT_TRUE(settings.EndSignal);
  EXPECT_EQ(reader.ScriptText(reader.Entry(3)), "report('packed')\n");
  std::vector<const uint8_t*> fonts = reader.FontBlocks(reader.Entry(2));
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fonts[0]) + 4, 16), "HERSHEY:rowmans\n");

  Outcome run = Tool({"run", File("job.pkg").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[2,-1]prologue\n[2,-1]packed\n");
  // Options given with a package file add to it: the later job script is the one run.
  Script("other.lua", "report('other')\n");
  o = Tool({"pack", File("job.pkg").string(), "-o", File("again.pkg").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadText(File("again.pkg")), bytes);  // nothing added: the package as it was
  run = Tool({"run", File("job.pkg").string(), "--prologue", File("other.lua").string()});
  EXPECT_EQ(run.out, "[2,-1]other\n[2,-1]packed\n");
  // Its font table is written afresh, pointing at the same font in the new package.
  o = Tool({"pack", File("job.pkg").string(), "--prologue", File("other.lua").string(), "-o",
            File("more.pkg").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string more = ReadText(File("more.pkg"));
  PackageReader again;
  ASSERT_TRUE(again.Open(reinterpret_cast<const uint8_t*>(more.data()), more.size(), &error))
      << error;
  ASSERT_EQ(again.EntryCount(), 5u);
  std::vector<const uint8_t*> copied = again.FontBlocks(again.Entry(2));
  ASSERT_EQ(copied.size(), 1u);
  uint32_t size = DecodeFixed32(fonts[0]);
  ASSERT_EQ(DecodeFixed32(copied[0]), size);
  EXPECT_EQ(std::memcmp(copied[0], fonts[0], 4 + size), 0);
}

// A stream file that can no longer be written stops the job at its first failed write; a
// preview that cannot be written is said the same way. Both end with exit 2.
TEST_F(ToolTest, AFailedOutputWriteEndsTheRun) {
  std::string job = Script("long.lua", "setunits(units.bits) laser.markspeed = 1000\n"
                                       "for i = 1, 2000000 do image.line(0, 0, 100, 100) end\n"
                                       "report('done')\n").string();
  Outcome o = Tool({"run", job, "--stream", "/dev/full"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "[1,0]Interrupted!\n");
  EXPECT_EQ(o.err, "vantrel: cannot write /dev/full: No space left on device\n");
  fs::create_symlink("/dev/full", File("full.svg"));
  fs::create_symlink("/dev/full", File("full.png"));
  std::string small = Script("small.lua", "laser.markspeed = 100 image.line(0, 0, 1, 1)").string();
  for (const char* name : {"full.svg", "full.png"}) {
    o = Tool({"run", small, "--preview", File(name).string()});
    EXPECT_EQ(o.status, 2) << name;
    EXPECT_EQ(o.err, "vantrel: cannot write " + File(name).string() +
                         ": No space left on device\n");
  }
}

TEST_F(ToolTest, UnitNamesInAnyCase) {
  Script("job.lua", "report('packed')\n");
  const struct {
    const char* name;
    uint32_t units;
  } cases[] = {{"MM", 2}, {"Millimeters", 2}, {"MILLIMETRES", 2}, {"Inch", 1}, {"BITS", 0}};
  for (const auto& c : cases) {
    Outcome o = Tool({"pack", File("job.lua").string(), "--units", c.name, "-o",
                      File("job.pkg").string()});
    ASSERT_EQ(o.status, 0) << c.name << ": " << o.err;
    std::string bytes = ReadText(File("job.pkg"));
    PackageReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error));
    EXPECT_EQ(reader.ReadJobSettings(reader.Entry(0)).Units, c.units) << c.name;
  }
}

TEST_F(ToolTest, ExamplesRunToCompletion) {
  for (const char* example : {"rosette.lua", "plate.lua"}) {
    fs::path path = fs::path(VANTREL_EXAMPLES) / example;
    Outcome o = Tool({"run", path.string(), "--preview", File("p.svg").string()});
    EXPECT_EQ(o.status, 0) << example << "\n" << o.out << o.err;
    EXPECT_EQ(o.out.find("[1,"), std::string::npos) << example << "\n" << o.out;
    EXPECT_TRUE(fs::file_size(File("p.svg")) > 1000) << example;
  }
}

// An io wait holds the records behind it until --input gives the condition; without the input
// the head gives up after the timeout and says so.
TEST_F(ToolTest, InputEndsAnIoWait) {
  fs::path script = Script("wait.lua",
                           "io.waitforio(pin.din.userin1, trigger.level.high, 0, 0)\n"
                           "io.writedigital(pin.dout.userout1, 1)\n"
                           "system.flush()\n"
                           "for i = 1, 5000000 do\n"
                           "  if io.readpin(pin.dout.userout1) then break end\n"
                           "end\n"
                           "report(tostring(io.readpin(pin.din.userin1)))\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    bool warned;
  } cases[] = {
      {{"--input", "1=1@100"}, "[2,-1]true\n", false},
      {{"--input", "2=1@10", "--input-timeout", "50"}, "[2,-1]false\n", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", script.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Tool(args);
    EXPECT_EQ(o.status, 0) << c.args[1] << "\n" << o.err;
    EXPECT_EQ(o.out, c.out) << c.args[1];
    EXPECT_EQ(o.err.find("CmdWaitForInput: input 1 never showed level high") != std::string::npos,
              c.warned)
        << c.args[1] << "\n" << o.err;
  }

  // The io example: the part number from the auxiliary inputs, marking held until the start
  // input rises 200 ms into the job.
  fs::path example = fs::path(VANTREL_EXAMPLES) / "io.lua";
  Outcome o = Tool({"run", example.string(), "--input", "17=1", "--input", "19=1", "--input",
                    "0=1@200", "--stats"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("[2,-1]Part 10, laser digital port 0\n", 0), 0u) << o.out;
  std::smatch time;
  ASSERT_TRUE(std::regex_search(o.out, time, std::regex("estimated time: ([0-9.]+) s"))) << o.out;
  EXPECT_GE(std::stod(time[1]), 0.19) << o.out;
}

}  // namespace
// `vantrel fonts` names each font as a job's font member finds it, from files, installed Hershey
// names and packages; what the renderer cannot read is an error naming the file.
TEST_F(ToolTest, FontsListTheNamesAJobCanUse) {
  const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_EQ(Tool({"pack", Script("job.lua", "").string(), "--font", "rowmans", "--font", sans,
                  "-o", File("fonts.pkg").string()})
                .status,
            0);
  WriteText(File("fake.ttf"), "not a font\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{sans, "rowmans"},
       0,
       sans + ": \"DejaVu Sans\", \"DejaVuSans\"\nrowmans: \"rowmans\"\n",
       ""},
      {{File("fonts.pkg").string()},
       0,
       File("fonts.pkg").string() + " font 1: \"rowmans\"\n" + File("fonts.pkg").string() +
           " font 2: \"DejaVu Sans\", \"DejaVuSans\"\n",
       ""},
      {{File("fake.ttf").string()}, 2, "",
       "vantrel: " + File("fake.ttf").string() + ": not a font the renderer can read\n"},
      {{File("job.lua").string()}, 2, "",
       "vantrel: " + File("job.lua").string() + ": not a font the renderer can read\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fonts"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Tool(args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_EQ(o.out, c.out) << c.args[0];
    EXPECT_EQ(o.err, c.err) << c.args[0];
  }
  Outcome missing = Tool({"fonts", File("missing.ttf").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.ttf"), std::string::npos) << missing.err;
}

// Artwork into packages: a PNG and a DXF become image sections that the job scans; a damaged or
// empty file is one line naming it, exit 2, and no package.
TEST_F(ToolTest, ArtworkBecomesImageSectionsOrIsRefused) {
  const std::string art = std::string(VANTREL_EXAMPLES) + "/artwork/";
  fs::path job = Script("art.lua",
                        "setunits(units.millimeters) laser.markspeed = 400 "
                        "scanrasterimage(1) scanvectorimage(2)");
  Outcome good = Tool({"run", job.string(), "--units", "mm", "--raster-image",
                       "1=" + art + "logo.png", "--raster-size", "12,8", "--vector-image",
                       "2=" + art + "bracket.dxf", "--stats", "--no-progress", "--preview",
                       File("art.svg").string()});
  EXPECT_EQ(good.status, 0) << good.err;
  // The logo's pixels are drawn as dark as they mark: several greys, not one ink.
  std::string svg = ReadText(File("art.svg"));
  std::set<std::string> greys;
  for (size_t at = svg.find("style=\"stroke:#"); at != std::string::npos;
       at = svg.find("style=\"stroke:#", at + 1)) {
    greys.insert(svg.substr(at + 15, 6));
  }
  EXPECT_GE(greys.size(), 5u);
  EXPECT_NE(good.err.find("bracket.dxf: left out 1 TEXT (not convertible to marks)"),
            std::string::npos)
      << good.err;
  EXPECT_NE(good.out.find("dots: 2"), std::string::npos) << good.out;
  // The logo's marked pixels are counted apart from the dots.
  size_t pixels = good.out.find("raster pixels: ");
  ASSERT_NE(pixels, std::string::npos) << good.out;
  EXPECT_GT(std::stoul(good.out.substr(pixels + 15)), 100u) << good.out;
  // Marks without a mark speed mark, with a warning that the time cannot be estimated.
  Outcome unspeeded = Tool({"run", Script("fast.lua", "image.line(0, 0, 1, 1)").string()});
  EXPECT_EQ(unspeeded.status, 0) << unspeeded.err;
  EXPECT_NE(unspeeded.err.find("warning: offset "), std::string::npos) << unspeeded.err;
  EXPECT_NE(unspeeded.err.find("marks were made with no mark speed set (laser.markspeed), so "
                               "the job's time cannot be estimated"),
            std::string::npos)
      << unspeeded.err;

  std::string logo = ReadText(art + "logo.png");
  ASSERT_FALSE(logo.empty());
  WriteText(File("half.png"), logo.substr(0, logo.size() / 2));
  WriteText(File("empty.dxf"), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  WriteText(File("words.dxf"), "these are not groups\n");
  WriteText(File("binary.dxf"), std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x02");
  WriteText(File("bad.dxf"), "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1.2.x\n0\nENDSEC\n0\nEOF\n");
  WriteText(File("escape.dxf"), "0\nSECTION\n2\nENTITIES\n\x1b]0;title\x07\n");
  WriteText(File("section.bin"), "\x01\x02");
  struct Case {
    std::vector<std::string> image;
    std::string err;
  } cases[] = {
      {{"--raster-image", "1=" + File("half.png").string(), "--units", "mm"},
       "vantrel: " + File("half.png").string() + ": not a readable PNG picture: "},
      {{"--vector-image", "1=" + File("empty.dxf").string(), "--units", "mm"},
       "vantrel: " + File("empty.dxf").string() + ": the drawing holds nothing to mark\n"},
      {{"--raster-image", "1=" + art + "logo.png", "--raster-size", "400,1",
        "--raster-resolution", "100", "--raster-format", "3", "--units", "mm"},
       "vantrel: " + art + "logo.png: the picture would be 40000 x 100 pixels; format 3 takes "
       "at most 32767 pixels a line and 65535 lines\n"},
      // Artwork needs the job's units: a drawing in millimetres would otherwise come out 25.4
      // times too small in a job whose script sets millimetres.
      {{"--vector-image", "2=" + art + "bracket.dxf"},
       "vantrel: " + art + "bracket.dxf: give --units (mm, inches or bits), the units the job "
       "is in when it plays the image: the image is converted into them, and a script's "
       "setunits() is not known before it runs\n"},
      // Named .dxf or .png, or neither: converted or refused, never taken as raw bytes.
      {{"--vector-image", "1=" + File("words.dxf").string(), "--units", "mm"},
       "vantrel: " + File("words.dxf").string() +
           ": not a DXF drawing (its first group is not 0 SECTION)\n"},
      {{"--vector-image", "1=" + File("binary.dxf").string(), "--units", "mm"},
       "vantrel: " + File("binary.dxf").string() + ": a binary DXF file, which is not read; "
       "save the drawing as ASCII DXF (any version from R12 to 2018)\n"},
      {{"--raster-image", "1=" + File("words.dxf").string(), "--units", "mm"},
       "vantrel: " + File("words.dxf").string() + ": not a PNG picture; give raw:" +
           File("words.dxf").string() + " for raw section bytes\n"},
      {{"--vector-image", "1=" + File("section.bin").string(), "--units", "mm"},
       "vantrel: " + File("section.bin").string() + ": not a DXF drawing; give raw:" +
           File("section.bin").string() + " for raw section bytes\n"},
      {{"--vector-image", "1=" + File("bad.dxf").string(), "--units", "mm"},
       "vantrel: " + File("bad.dxf").string() +
           ": line 8: \"1.2.x\" is not a finite number (group code 10)\n"},
      {{"--vector-image", "1=" + File("escape.dxf").string(), "--units", "mm"},
       "vantrel: " + File("escape.dxf").string() +
           ": line 5: \"\\x1b]0;title\\x07\" is not a group code\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pack", job.string(), "-o", File("out.pkg").string()};
    args.insert(args.end(), c.image.begin(), c.image.end());
    Outcome o = Tool(args);
    EXPECT_EQ(o.status, 2) << c.err;
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(fs::exists(File("out.pkg"))) << c.err;
  }
  // A raw: prefix takes any file as the section's bytes.
  EXPECT_EQ(Tool({"pack", job.string(), "-o", File("out.pkg").string(), "--raster-image",
                  "1=raw:" + art + "logo.png"})
                .status,
            0);
}

// Serial numbers from a counter file: jobs that run at once each get a number of their own, and
// a trial (run --dry-run, verify) reads the counter without using a number up.
TEST_F(ToolTest, CountersGiveEveryJobItsOwnNumberAndTrialsNone) {
  fs::create_directories(File("root/Disk"));
  const Launch root = Environment("VANTREL_CONTROLLER_ROOT", File("root").string());
  const std::string job =
      Script("job.lua", "report(counter.next([[\\Disk\\serial]], 1001))\n").string();
  const fs::path counter = File("root/Disk/serial");
  EXPECT_EQ(Tool({"run", job, "--dry-run"}, root).out, "[2,-1]1001\n");
  EXPECT_EQ(Tool({"verify", job}, root).status, 0);
  EXPECT_FALSE(fs::exists(counter));
  EXPECT_EQ(Tool({"run", job}, root).out, "[2,-1]1001\n");
  EXPECT_EQ(Tool({"run", job, "--dry-run"}, root).out, "[2,-1]1002\n");
  EXPECT_EQ(ReadText(counter), "1001\n");

  constexpr int kJobs = 16;
  std::vector<pid_t> jobs;
  for (int i = 0; i < kJobs; ++i) {
    Launch own = root;
    own.output = File("out" + std::to_string(i)).string();
    jobs.push_back(Start({"run", job}, own));
  }
  std::vector<std::string> numbers, expected;
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(Wait(jobs[size_t(i)]).status, 0);
    numbers.push_back(ReadText(File("out" + std::to_string(i))));
    expected.push_back("[2,-1]" + std::to_string(1002 + i) + "\n");
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(ReadText(counter), "1017\n");
}

// The sections of a package file, by id.
std::map<uint32_t, std::string> SectionsOf(const std::string& package) {
  PackageReader reader;
  std::string error;
  EXPECT_TRUE(reader.Open(reinterpret_cast<const uint8_t*>(package.data()), package.size(),
                          &error))
      << error;
  std::map<uint32_t, std::string> sections;
  for (size_t i = 0; i < reader.EntryCount(); ++i) {
    PackageEntry entry = reader.Entry(i);
    if (entry.Type != kSectionVectorImage && entry.Type != kSectionRasterImage) continue;
    std::span<const uint8_t> bytes = reader.Section(entry);
    sections[entry.Id] = std::string(bytes.begin(), bytes.end());
  }
  return sections;
}

// Size, resolution, format and position apply to the image they follow; those before the first
// image of a kind apply to every image of it. Two pictures and two drawings in one package are
// each as they would be alone.
TEST_F(ToolTest, PlacementOptionsApplyToTheImageTheyFollow) {
  const std::string art = std::string(VANTREL_EXAMPLES) + "/artwork/";
  fs::path job = Script("art.lua", "scanrasterimage(1) scanrasterimage(2)");
  const std::string logo = art + "logo.png", bracket = art + "bracket.dxf";
  auto pack = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"pack", job.string(), "-o", File("p.pkg").string(),
                                     "--units", "mm"};
    args.insert(args.end(), options.begin(), options.end());
    Outcome o = Tool(args);
    EXPECT_EQ(o.status, 0) << o.err;
    return SectionsOf(ReadText(File("p.pkg")));
  };
  auto both = pack({"--raster-format", "2", "--raster-image", "1=" + logo, "--raster-size",
                    "24,16", "--raster-image", "2=" + logo, "--raster-size", "6,4",
                    "--raster-resolution", "5", "--raster-position", "10,20",
                    "--vector-image", "3=" + bracket, "--dxf-scale", "2", "--vector-image",
                    "4=" + bracket, "--dxf-fit", "30,30", "--dxf-position", "-5,5"});
  auto first = pack({"--raster-image", "1=" + logo, "--raster-size", "24,16",
                     "--raster-format", "2"});
  auto second = pack({"--raster-image", "2=" + logo, "--raster-format", "2", "--raster-size",
                      "6,4", "--raster-resolution", "5", "--raster-position", "10,20"});
  auto scaled = pack({"--vector-image", "3=" + bracket, "--dxf-scale", "2"});
  auto fitted = pack({"--vector-image", "4=" + bracket, "--dxf-fit", "30,30",
                      "--dxf-position", "-5,5"});
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(both[1], first[1]);
  EXPECT_EQ(both[2], second[2]);
  EXPECT_EQ(both[3], scaled[3]);
  EXPECT_EQ(both[4], fitted[4]);
  EXPECT_NE(both[1], both[2]);
  EXPECT_NE(both[3], both[4]);
}

// What CAD programs write: a drawing that opens with a 999 comment, in CRLF lines, marks its
// geometry; a picture that marks nothing is a warning at pack and at run.
TEST_F(ToolTest, CommentedDrawingsMarkAndBlankPicturesWarn) {
  std::string dxf = "999\r\ndxfrw 0.6.3\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n8\r\n0"
                    "\r\n10\r\n1\r\n20\r\n1\r\n11\r\n9\r\n21\r\n1\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
  WriteText(File("commented.dxf"), dxf);
  fs::path job = Script("art.lua", "setunits(units.millimeters) laser.markspeed = 100 "
                                   "scanvectorimage(1)");
  Outcome run = Tool({"run", job.string(), "--units", "mm", "--vector-image",
                      "1=" + File("commented.dxf").string(), "--stats", "--no-progress"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("marked length: 8.000 mm"), std::string::npos) << run.out;

  // A white picture.
  Bytes white;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &white,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  uint8_t row[2] = {255, 255};
  png_write_row(png, row);
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  WriteText(File("white.png"), std::string(white.begin(), white.end()));
  const std::string warning = "vantrel: warning: " + File("white.png").string() +
                              ": the picture is white; it marks nothing\n";
  Outcome packed = Tool({"pack", job.string(), "-o", File("w.pkg").string(), "--units", "mm",
                         "--raster-image", "2=" + File("white.png").string()});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, warning);
  Outcome ran = Tool({"run", job.string(), "--units", "mm", "--vector-image",
                      "1=" + File("commented.dxf").string(), "--raster-image",
                      "2=" + File("white.png").string(), "--no-progress"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, warning);
}

// While a large drawing is imported, a SIGTERM or a second SIGINT ends the tool at once; the
// first SIGINT stops the import, and the job does not run.
TEST_F(ToolTest, SignalsEndTheToolWhileItImports) {
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; dxf.size() < 12'000'000; ++i) {
    dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(i % 1000) + ".25\n20\n" +
           std::to_string(i / 1000 % 100) + ".5\n11\n1.75\n21\n2.125\n";
  }
  dxf += "0\nENDSEC\n0\nEOF\n";
  WriteText(File("large.dxf"), dxf);
  std::string job = Script("job.lua", "report('ran')\n").string();
  struct Case {
    const char* name;
    std::vector<int> signals;
    int status;
  } cases[] = {
      {"SIGTERM", {SIGTERM}, 128 + SIGTERM},
      {"two SIGINT", {SIGINT, SIGINT}, 128 + SIGINT},
      {"one SIGINT", {SIGINT}, 2},
  };
  for (const Case& c : cases) {
    pid_t pid = Start({"run", job, "--units", "mm", "--vector-image",
                       "1=" + File("large.dxf").string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the import
    for (int signal : c.signals) {
      kill(pid, signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Outcome o = Wait(pid);
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.err;
    EXPECT_EQ(o.out.find("ran"), std::string::npos) << c.name;
  }
}

}  // namespace vantrel
