// vantrel: run, pack, list and preview marking jobs on the desktop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "host/command_line.h"
#include "driver/driver_fault.h"
#include "host/conveyor_option.h"
#include "host/font_listing.h"
#include "host/job_options.h"
#include "host/job_run.h"
#include "host/library_loader.h"
#include "render/preview.h"
#include "formats/package_reader.h"
#include "host/stream_listing.h"
#include "render/stream_replay.h"
#include "host/tool_files.h"
#include "render/verify.h"

namespace vantrel {
namespace {

// Turns the command line into one of seven commands and its result into the exit status. Main
// picks the command by argv[1]; its function registers option groups that write straight into
// local structs, then has ParseCommand fill them, where -1 means go on and 0 or more is the status
// to end with. Running a job is handed to RunJob, while stream files are replayed into a MoveSpool
// and drawn or read through the render library, loaded on demand. Stream replays share the
// interrupted flag, which a signal handler sets. main guards the standard streams before any of
// this, and turns an escaped exception into status 2.
const char kUsage[] =
    "usage: vantrel COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  run JOB        run a job package or a .lua job script on the virtual scan head\n"
    "  pack JOB -o FILE   write the job package that run would run\n"
    "  dump STREAM    list the command records of a stream file\n"
    "  preview STREAM -o FILE.svg|FILE.png   draw what a stream file marks\n"
    "  verify JOB|STREAM   read the barcodes that a job or a stream file marks\n"
    "  fonts FILE...  list the names a job's font members can use for each font\n"
    "  serve          take jobs over the network and run them, with an operator's page\n"
    "  help [COMMAND]  show the help of a command\n"
    "\n"
    "Options take their value as --name VALUE or --name=VALUE; -- ends the options; a file\n"
    "named - is standard input (or, for -o, standard output). --version shows the version.\n"
    "\n"
    "Exit status: 0 the job completed without a script error, 1 a script error, a stop or a\n"
    "stream that does not decode, 2 a usage, file or setup error, or a failed write.\n";

// The help texts of the commands list no options: FullHelp appends those from the registered
// groups, so a new option needs its text only in its table.
const char kRunHelp[] =
    "usage: vantrel run JOB [OPTIONS]\n"
    "\n"
    "Runs JOB (a job package file, or a .lua file taken as the job script) through the engine,\n"
    "the device link and the simulated driver with its virtual scan head. Every message of the\n"
    "job is printed on standard output as it arrives, one per line. Ctrl-C stops the job (a\n"
    "second one ends the program); SIGUSR1 pauses it and SIGUSR2 resumes it.\n";

const char kPackHelp[] =
    "usage: vantrel pack JOB [OPTIONS] -o FILE\n"
    "\n"
    "Writes the job package that `vantrel run JOB` with the same options would run. Machine\n"
    "settings are not part of a package: they are given to run.\n";

const char kFontsHelp[] =
    "usage: vantrel fonts FILE|NAME...\n"
    "\n"
    "Lists, for each font file (.ttf, .otf, a Hershey .jhf), installed Hershey font NAME or job\n"
    "package, the names by which a job finds the font: text.font = \"...\" takes any of them,\n"
    "without regard to letter case. A file the renderer cannot read is an error (exit 2).\n";

const char kDumpHelp[] =
    "usage: vantrel dump [--mm] STREAM\n"
    "\n"
    "Lists the command records of a stream file (as written by run --stream), one per line:\n"
    "the offset in the stream, the record's name and its fields. A truncated or unknown record\n"
    "ends the listing with an error line; the exit status is then 1.\n";

const char kPreviewHelp[] =
    "usage: vantrel preview STREAM [-o FILE.svg|FILE.png] [OPTIONS]\n"
    "\n"
    "Plays a stream file on a virtual scan head and draws what it marks: an SVG 1:1 in\n"
    "millimetres, a PNG with a scale bar. The field's outline is drawn when something reached\n"
    "the field's edge. Ctrl-C stops the drawing (what was drawn is written).\n";

const char kVerifyHelp[] =
    "usage: vantrel verify JOB|STREAM [OPTIONS]\n"
    "\n"
    "Draws what a job (a package file or a .lua job script, run as `vantrel run` runs it) or a\n"
    "stream file (any other file) marks, each mark as wide as the beam's spot, and reads every\n"
    "symbol in it: what looks like a barcode or a DataMatrix is straightened to its angle,\n"
    "decoded with zxing-cpp and graded as ISO/IEC 15416 and 15415 verifiers grade (a guide from\n"
    "the drawn marks, not a certified grade). Prints one line per symbol read: the symbology,\n"
    "the text, where it lies (the lower left corner and size of the field's rectangle around\n"
    "it, in millimetres), its angle and its grade, and one line per symbol-like area that does\n"
    "not read. The job options apply to a job.\n";

// The longest wait for an input that --input-timeout takes: a day.
constexpr int64_t kLongestInputTimeout = 24 * 3600 * 1000;

// Returns 0 so that a caller can end with it directly: asking for help counts as success, while a
// usage error takes another path.
int Help(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return 0;
}

int Version() {
  std::puts("vantrel " VANTREL_VERSION);
  return 0;
}

// A command's help: its text, then the option lines of its command line.
std::string FullHelp(const char* text, const CommandLine& line) {
  // The option lines come from the groups added to line so far, so a command must add all its
  // groups before it calls ParseCommand.
  return std::string(text) + "\n" + line.OptionHelp();
}

// Parses a command's options and its operands (at least one: its job or stream files, `what`);
// returns -1 to go on, or the exit status to end with.
int ParseCommand(CommandLine* line, const char* help, int argc, char** argv, const char* what,
                 std::vector<std::string>* operands) {
  std::string error;
  // Parsing starts at index 2, past the program's name and the command. This is why the commands
  // are handed the whole argc and argv unchanged.
  switch (line->Parse(argc, argv, 2, operands, &error)) {
    case CommandLine::Result::kGo:
      break;
    case CommandLine::Result::kHelp:
      return Help(FullHelp(help, *line));
    case CommandLine::Result::kVersion:
      return Version();
    case CommandLine::Result::kUsageError:
      return line->UsageError(error);
  }
  // Checked only after the parser's result, so `vantrel run --help` shows the help although it
  // names no job.
  if (operands->empty()) return line->UsageError(std::string("no ") + what + " given");
  return -1;
}

// ParseCommand for a command of one operand.
int ParseCommand(CommandLine* line, const char* help, int argc, char** argv, const char* what,
                 std::string* operand) {
  std::vector<std::string> operands;
  // Any status from 0 up is final, 0 included: it means the help or the version was printed, and
  // the operand is then left unset.
  int status = ParseCommand(line, help, argc, argv, what, &operands);
  if (status >= 0) return status;
  // The message names the second operand, the first one too many: for `run a.lua b.lua` it is
  // b.lua.
  if (operands.size() > 1) {
    return line->UsageError(std::string("more than one ") + what + ": '" + operands[1] + "'");
  }
  *operand = operands[0];
  return -1;
}

// Status 2 is the one the usage text gives for file and setup errors and failed writes. Callers
// return the result at once.
int Fail(const std::string& error) {
  std::fprintf(stderr, "vantrel: %s\n", error.c_str());
  return 2;
}

// The option handlers from here on share one rule: an empty string means the value was taken, and
// any other result is the text of the usage error. The target is written only when the value is
// accepted.
std::string TakeInput(const std::string& v, RunOptions* o) {
  runner::InputChange change;
  if (!ParseInputChange(v, &change)) {
    return "expected PIN=LEVEL[@MS] with an input pin (0-9, 16-31) and 0 or 1";
  }
  // Appended rather than assigned, since --input is repeatable; the changes keep the order of the
  // command line.
  o->inputs.push_back(change);
  return "";
}

std::string TakeInputTimeout(const std::string& v, RunOptions* o) {
  int64_t ms;
  // The upper bound is 24 * 3600 * 1000 = 86400000 ms. It fits a 32-bit long too, so the cast
  // below loses nothing.
  if (!ParseWholeNumber(v, 0, kLongestInputTimeout, &ms)) {
    return "expected milliseconds from 0 to " + std::to_string(kLongestInputTimeout);
  }
  o->input_timeout_ms = long(ms);
  return "";
}

// Shared by the --spot options of run, preview and verify, so the three accept the same range. The
// lower bound keeps the spot above zero.
std::string TakeSpot(const std::string& v, double* mm) {
  if (!ParseNumber(v, 0.001, 10, mm)) return "expected the spot's diameter in mm, 0.001 to 10";
  return "";
}

// An empty name is refused because the commands take an empty string to mean that the option was
// not given, as Pack and Preview do with output.
std::string Keep(const std::string& v, std::string* into) {
  if (v.empty()) return "expected a file name";
  *into = v;
  return "";
}

// Each entry gives the option's name, its short form or null, the placeholder of its value (null
// for a plain switch), whether it may be repeated, its help text and the handler that stores it.
const Option<RunOptions> kRunOutputOptions[] = {
    {"--stream", nullptr, "FILE", false, "write every byte the device received, in order",
     [](const std::string& v, RunOptions* o) { return Keep(v, &o->stream_file); }},
    {"--preview", nullptr, "FILE", false, "draw what was marked, as FILE.svg or FILE.png",
     [](const std::string& v, RunOptions* o) { return Keep(v, &o->preview_file); }},
    {"--jumps", nullptr, nullptr, false, "draw the jumps in the preview too (dashed)",
     [](const std::string&, RunOptions* o) { o->preview_jumps = true; return std::string(); }},
    {"--spot", nullptr, "MM", false, "the beam's spot, as the preview draws marks (default 0.03)",
     [](const std::string& v, RunOptions* o) { return TakeSpot(v, &o->spot_mm); }},
    {"--stats", nullptr, nullptr, false,
     "print marked and jump lengths, record counts, estimated time",
     [](const std::string&, RunOptions* o) { o->stats = true; return std::string(); }},
    {"--no-progress", nullptr, nullptr, false, "no progress line on standard error",
     [](const std::string&, RunOptions* o) { o->progress = false; return std::string(); }},
};

const Option<RunOptions> kTrialOptions[] = {
    {"--dry-run", nullptr, nullptr, false,
     "a trial: counters are read, not advanced (as verify does)",
     [](const std::string&, RunOptions* o) { o->dry_run = true; return std::string(); }},
};

const Option<RunOptions> kHeadInputOptions[] = {
    {"--input", nullptr, "PIN=LEVEL[@MS]", true,
     "set input PIN (0-9, 16-31) to 0 or 1, at once or MS\n"
     "milliseconds after the start; repeatable",
     TakeInput},
    {"--input-timeout", nullptr, "MS", false,
     "how long a wait for an input may last (default 3000)", TakeInputTimeout},
    {"--fault", nullptr, "KIND[@BYTES]", false,
     "make the simulated driver fail BYTES into the stream (default 0):\n"
     "stall, error, write, ioctl, no-event, pool or gone",
     [](const std::string& v, RunOptions* o) {
       std::string error;
       // Parsed here only to have a bad KIND or BYTES refused as a usage error before anything
       // runs; what is kept is the text itself.
       if (!krxsim::ParseFault(v, &error)) return error;
       o->fault = v;
       return std::string();
     }},
};

// A table of its own, apart from the other run options, because verify offers it as well when it
// is given a job.
const Option<RunOptions> kConveyorOptions[] = {
    {"--conveyor", nullptr, "SPEED|FILE", false,
     "move the part at SPEED encoder counts per millisecond,\n"
     "or as FILE's encoder readings (one per millisecond) say",
     [](const std::string& v, RunOptions* o) { return TakeConveyor(v, &o->conveyor); }},
};

// Used by pack and preview. The table cannot demand the option, so each command checks for an
// empty output after parsing.
const Option<std::string> kOutputOption[] = {
    {"--output", "-o", "FILE", false, "the file to write", Keep},
};

const Option<PreviewOptions> kPreviewOptions[] = {
    {"--jumps", nullptr, nullptr, false, "draw the jumps too (dashed)",
     [](const std::string&, PreviewOptions* o) { o->show_jumps = true; return std::string(); }},
    {"--field", nullptr, nullptr, false, "show the whole field with its outline",
     [](const std::string&, PreviewOptions* o) { o->show_field = true; return std::string(); }},
    {"--spot", nullptr, "MM", false, "the beam's spot: the width of every mark (default 0.03)",
     [](const std::string& v, PreviewOptions* o) { return TakeSpot(v, &o->spot_mm); }},
};

const Option<bool> kStatsOption[] = {
    {"--stats", nullptr, nullptr, false,
     "print marked and jump lengths, record counts, estimated time",
     [](const std::string&, bool* on) { *on = true; return std::string(); }},
};

const Option<bool> kMillimetresOption[] = {
    {"--mm", nullptr, nullptr, false,
     "also positions in mm, speeds in mm/s and the power in percent",
     [](const std::string&, bool* on) { *on = true; return std::string(); }},
};

// The two halves go to different calls in ReadMarks: verify steers the drawing and reading, report
// the printing and the exit status.
struct VerifyRequest {
  VerifyOptions verify;
  ReportOptions report;
};

// Accepts a letter in either case or a number. The position of the letter in kLetters is its
// grade: F is 0, D 1, C 2, B 3 and A 4, so "b" is raised to B and stored as 3.0.
std::string TakeGrade(const std::string& v, double* grade) {
  static const char kLetters[] = "FDCBA";
  if (v.size() == 1) {
    // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
    const char* at = std::strchr(kLetters, std::toupper(static_cast<unsigned char>(v[0])));
    // strchr also finds the terminating zero of kLetters, so a value of one zero byte would match
    // at position 5; the second test refuses it.
    if (at != nullptr && *at != 0) {
      *grade = double(at - kLetters);
      return "";
    }
  }
  // One-character numbers such as "3" come here too, as they match no letter, and so do fractions
  // such as "2.5".
  if (ParseNumber(v, 0, 4, grade)) return "";
  return "expected a grade: A, B, C, D or F, or 0 to 4";
}

const Option<VerifyRequest> kVerifyOptions[] = {
    {"--spot", nullptr, "MM", false, "the beam's spot (default 0.03)",
     [](const std::string& v, VerifyRequest* r) { return TakeSpot(v, &r->verify.spot_mm); }},
    {"--expect", nullptr, "TEXT", true, "exit 1 unless a symbol reads TEXT; repeatable",
     [](const std::string& v, VerifyRequest* r) {
       r->report.expect.push_back(v);
       return std::string();
     }},
    {"--min-grade", nullptr, "GRADE", false,
     "exit 1 when a symbol grades below GRADE (A to F, or 4 to 0) or does not\n"
     "read, or none reads",
     [](const std::string& v, VerifyRequest* r) { return TakeGrade(v, &r->report.min_grade); }},
    {"--format", nullptr, "text|json", false,
     "text: one line per symbol (the default); json: an array\n"
     "of one object per symbol",
     [](const std::string& v, VerifyRequest* r) {
       if (v != "text" && v != "json") return std::string("expected text or json");
       r->report.json = v == "json";
       return std::string();
     }},
};

// The initialiser is positional: X first, then Y.
Calibration CalibrationOf(const MachineSettings& m) { return {m.BitsPerMmX, m.BitsPerMmY}; }

// Ctrl-C while a stream file is replayed and drawn: the first one stops the work (what was
// drawn is written), the second ends the process as it normally would.
std::atomic<bool> interrupted{false};

// Only sets the flag, since little else is allowed inside a signal handler. The replay and the
// drawing get a pointer to the flag and stop by it.
void OnInterrupt(int) { interrupted.store(true); }

const std::atomic<bool>* WatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // SA_RESETHAND restores the default action as the handler is entered, which is what lets a
  // second Ctrl-C end the process. It works per signal: after a SIGINT, the first SIGTERM still
  // only sets the flag. Without SA_RESTART, a blocking read can also return early with EINTR.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return &interrupted;
}

// The option groups hold pointers into options, so it is declared before line and outlives it.
// ParseCommand fills everything, the job's name included.
int Run(int argc, char** argv) {
  RunOptions options;
  CommandLine line("run");
  line.Add<RunOptions>("Output", kRunOutputOptions, &options);
  line.Add<RunOptions>("Trial", kTrialOptions, &options);
  line.Add<RunOptions>("Inputs of the virtual scan head", kHeadInputOptions, &options);
  line.Add<RunOptions>("Marking on the fly", kConveyorOptions, &options);
  AddJobOptions(&line, &options.job, true);
  int status = ParseCommand(&line, kRunHelp, argc, argv, "job", &options.job.job);
  if (status >= 0) return status;
  options.job.import_signals = true;
  return RunJob(options);
}

// Only the job part of RunOptions is used here; BuildJobPackage sees nothing else of it.
int Pack(int argc, char** argv) {
  RunOptions options;
  std::string output;
  CommandLine line("pack");
  line.Add<std::string>("Output", kOutputOption, &output);
  AddJobOptions(&line, &options.job, false);
  int status = ParseCommand(&line, kPackHelp, argc, argv, "job", &options.job.job);
  if (status >= 0) return status;
  if (output.empty()) return line.UsageError("no output file given (-o FILE)");
  Bytes package;
  std::string error;
  // The order counts: the output name is checked before the work of building, and the file is
  // written only once the package is complete. The first step that fails skips the rest and leaves
  // its message in error.
  if (!CheckOutputFile(output, &error) || !BuildJobPackage(options.job, &package, &error) ||
      !WriteOutputFile(output, package, &error)) {
    return Fail(error);
  }
  return 0;
}

int Dump(int argc, char** argv) {
  CommandLine line("dump");
  std::string stream_file, error;
  bool units = false;
  // Starts from the defaults of a fresh JobOptions, so without calibration options the units match
  // those a job gets by default.
  MachineSettings machine = JobOptions().machine;
  line.Add<bool>("Units", kMillimetresOption, &units);
  AddCalibrationOptions(&line, &machine);
  int status = ParseCommand(&line, kDumpHelp, argc, argv, "stream file", &stream_file);
  if (status >= 0) return status;
  Bytes stream;
  if (!ReadInputFile(stream_file, "", &stream, &error)) return Fail(error);
  Calibration calibration = CalibrationOf(machine);
  // A null calibration leaves the listing without the added units; --mm passes the real one.
  bool listed = ListStream(stream, stdout, &error, units ? &calibration : nullptr);
  // A decoding error is told twice: here as the last line of the listing, so that a saved listing
  // shows it is cut short, and below on standard error with the file's name.
  if (!listed) std::printf("error: %s\n", error.c_str());
  std::string write_error;
  // write_error is separate so that the decoding error survives for the message below. A failed
  // write wins over it: the status is then 2, not 1.
  if (!FlushStandardOutput(&write_error)) return Fail(write_error);
  if (!listed) {
    std::fprintf(stderr, "vantrel: %s: %s\n", stream_file.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int Fonts(int argc, char** argv) {
  CommandLine line("fonts");
  std::vector<std::string> sources;
  int status = ParseCommand(&line, kFontsHelp, argc, argv, "font file", &sources);
  if (status >= 0) return status;
  std::string error;
  if (!ListFonts(sources, stdout, &error)) {
    // Sends out the names listed before the failure, so that they come ahead of the error message.
    FlushStandardOutput(&error);
    return Fail(error);
  }
  std::string write_error;
  if (!FlushStandardOutput(&write_error)) return Fail(write_error);
  return 0;
}

int Preview(int argc, char** argv) {
  std::string stream_file, output, error;
  PreviewOptions preview;
  bool stats = false;
  MachineSettings machine = JobOptions().machine;
  CommandLine line("preview");
  line.Add<std::string>("Output", kOutputOption, &output);
  line.Add<bool>("Statistics", kStatsOption, &stats);
  line.Add<PreviewOptions>("Drawing", kPreviewOptions, &preview);
  AddCalibrationOptions(&line, &machine);
  int status = ParseCommand(&line, kPreviewHelp, argc, argv, "stream file", &stream_file);
  if (status >= 0) return status;
  // --stats alone is enough work for this command; only when both are absent is there nothing to
  // do.
  if (output.empty() && !stats) return line.UsageError("no output file given (-o FILE)");
  // The name and its extension are checked before the replay, so a wrong one costs no waiting.
  if (!output.empty() && !CheckOutputFile(output, &error, {".svg", ".png"})) return Fail(error);
  MoveSpool spool;
  // Must be set before the replay fills the spool. Jumps are kept only if they will be drawn.
  spool.set_keep_jumps(preview.show_jumps);
  krxsim::HeadReport report;
  preview.cancel = WatchInterrupts();
  preview.calibration = CalibrationOf(machine);
  // The spool is opened only when there is something to draw. With --stats alone the replay still
  // runs, but only for the report.
  if ((!output.empty() && !spool.Open(&error)) ||
      !PlayStreamFile(stream_file, &spool, &report, &error, preview.cancel)) {
    return Fail(error);
  }
  if (stats) {
    PrintStats(report, machine, std::nullopt);
    // Flushed before the drawing starts, so the statistics are out even if the drawing then fails.
    if (!FlushStandardOutput(&error)) return Fail(error);
  }
  if (!output.empty()) {
    // Loaded only inside this branch, so --stats alone works without the render library.
    const RenderEntry* render = LoadRender(&error);
    // Only kFailed ends here. A cancelled drawing goes on to the test of interrupted below, which
    // tells the user that the file holds a part.
    if (render == nullptr || render->write_preview(&spool, output, preview, &error) ==
                                 DrawResult::kFailed) {
      return Fail(error);
    }
  }
  if (interrupted.load()) {
    std::fprintf(stderr, "vantrel: stopped; %s shows what was drawn until then\n",
                 output.empty() ? "nothing" : output.c_str());
    return 1;
  }
  // A stream that breaks off midway is not a failure of PlayStreamFile: the moves before the break
  // have been drawn by now, and the error sits in the report. The status is 1, as for dump.
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: %s: %s (drawn up to there)\n", stream_file.c_str(),
                 report.error.c_str());
    return 1;
  }
  return 0;
}

// Reads what was marked and prints what the reader made of it; the exit status.
int ReadMarks(MoveSpool* spool, const VerifyRequest& request, const std::atomic<bool>* cancel) {
  Verification result;
  std::string error;
  // A copy, because request is const and the cancel flag belongs to this call alone.
  VerifyOptions options = request.verify;
  options.cancel = cancel;
  const RenderEntry* render = LoadRender(&error);
  if (render == nullptr) return Fail(error);
  DrawResult drawn = render->verify_marks(spool, options, &result, &error);
  if (drawn == DrawResult::kFailed) return Fail(error);
  if (drawn == DrawResult::kCancelled) {
    std::fputs("vantrel: verify stopped\n", stderr);
    return 1;
  }
  // Warns once a pixel is wider than half the spot: with a spot of 0.03 mm the limit is 0.015, so
  // 0.02 mm a pixel warns and 0.01 does not. The reading goes on and the status is unaffected.
  if (result.pixel_mm > options.spot_mm / 2) {
    std::fprintf(stderr,
                 "vantrel: warning: the marked area is large: read at %.4f mm a pixel, coarser "
                 "than the %.3f mm spot\n",
                 result.pixel_mm, options.spot_mm);
  }
  int status = render->report_verification(result, request.report, stdout, stderr);
  // A failed write replaces the report's status with 2, so a lost report cannot pass as a success.
  if (!FlushStandardOutput(&error)) return Fail(error);
  return status;
}

// A job when it is a .lua script or starts as a package does; any other file is a stream file.
bool IsJobFile(const std::string& path) {
  // Decided by name alone, without opening the file; a missing script is thus left for the job's
  // run to report.
  if (HasExtension(path, ".lua")) return true;
  uint8_t head[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened counts as a stream file, and the replay then meets the same error
  // and reports it.
  if (file == nullptr) return false;
  size_t got = std::fread(head, 1, sizeof(head), file);
  std::fclose(file);
  // got is passed along because a file may hold fewer than four bytes; the rest of head is then
  // zeros that were never read.
  return PackageReader::IsPackageFile(head, got);
}

int Verify(int argc, char** argv) {
  RunOptions run;
  VerifyRequest request;
  CommandLine line("verify");
  line.Add<VerifyRequest>("Reading", kVerifyOptions, &request);
  line.Add<RunOptions>("Marking on the fly (a job)", kConveyorOptions, &run);
  AddJobOptions(&line, &run.job, true);
  std::string file;
  int status = ParseCommand(&line, kVerifyHelp, argc, argv, "job or stream file", &file);
  if (status >= 0) return status;
  request.verify.calibration = CalibrationOf(run.job.machine);
  // Standard input is taken as a stream without a look at its content, since bytes read for the
  // test would be gone for the replay.
  if (file != "-" && IsJobFile(file)) {
    run.job.job = file;
    run.dry_run = true;  // reading what a job marks must not use up its serial numbers
    // Capturing request by reference is sound because RunJob calls this before it returns, while
    // request is still alive.
    run.after = [&request](MoveSpool* spool, const std::atomic<bool>* cancel) {
      return ReadMarks(spool, request, cancel);
    };
    run.job.import_signals = true;
    return RunJob(run);
  }
  MoveSpool spool;
  std::string error;
  krxsim::HeadReport report;
  const std::atomic<bool>* cancel = WatchInterrupts();
  // Unlike in Preview, the spool is opened in every case, since the reading needs the moves.
  if (!spool.Open(&error) || !PlayStreamFile(file, &spool, &report, &error, cancel)) {
    return Fail(error);
  }
  // A stop during the replay ends here without reading, as half a symbol would only give a
  // misleading result.
  if (cancel->load()) {
    std::fputs("vantrel: verify stopped\n", stderr);
    return 1;
  }
  // No return here: the marks made before the break are still read, and the error is taken into
  // the status below.
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: %s: %s (read up to there)\n", file.c_str(),
                 report.error.c_str());
  }
  status = ReadMarks(&spool, request, cancel);
  // A status from the reading comes first, and a broken stream only spoils a 0: reading 0 with a
  // broken stream gives 1, reading 2 stays 2, and 0 with a whole stream gives 0.
  return status != 0 ? status : report.error.empty() ? 0 : 1;
}

int Main(int argc, char** argv) {
  if (argc < 2) return PrintUsageError("", "no command given");
  std::string command = argv[1];
  if (command == "--help" || command == "-h") return Help(kUsage);
  if (command == "--version") return Version();
  if (command == "help") {
    if (argc > 3) return PrintUsageError("", "help takes one command");
    std::string topic = argc == 3 ? argv[2] : "";
    if (topic.empty()) return Help(kUsage);
    // A new command must be added to this list as well as to the dispatch below. The test comes
    // before the call to Main, so the message speaks of the topic; `vantrel help help` is refused
    // here too.
    if (topic != "run" && topic != "pack" && topic != "dump" && topic != "preview" &&
        topic != "fonts" && topic != "verify" && topic != "serve") {
      return PrintUsageError("", "no command '" + topic + "'");
    }
    // Rewrites the request as the command's own: `vantrel help dump` becomes `vantrel dump
    // --help`, so both print the same text. The arrays are writable copies because argv takes
    // char*, and topic stays alive until the inner Main returns.
    char name[] = "vantrel", help[] = "--help";
    char* help_argv[] = {name, topic.data(), help, nullptr};
    return Main(3, help_argv);
  }
  if (command == "run") return Run(argc, argv);
  if (command == "pack") return Pack(argc, argv);
  if (command == "dump") return Dump(argc, argv);
  if (command == "fonts") return Fonts(argc, argv);
  if (command == "preview") return Preview(argc, argv);
  if (command == "verify") return Verify(argc, argv);
  if (command == "serve") {
    std::string error;
    // The service's library is opened only for this command. It receives argc and argv whole and
    // its result is the exit status.
    const ServeEntry* serve = LoadServe(&error);
    if (serve == nullptr) return Fail(error);
    return serve->serve(argc, argv);
  }
  return PrintUsageError("", "unknown command '" + command + "'");
}

}  // namespace

// Standard streams that were closed are opened on /dev/null the wrong way round: a file the tool
// opens cannot take their place, and a write to standard output fails as it should.
void GuardStandardStreams() {
  // Goes upwards because open returns the lowest free descriptor: with the lower ones in use, the
  // guard lands on fd itself and nothing is left to move. dup2 covers the case where it lands
  // elsewhere, for instance after an earlier open failed.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // F_GETFD fails on a closed descriptor, so streams that are open are left as they are.
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int guard = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (guard >= 0 && guard != fd) {
      dup2(guard, fd);
      close(guard);
    }
  }
}

}  // namespace vantrel

int main(int argc, char** argv) {
  // Has to come before anything that opens a file, or that file could get descriptor 0, 1 or 2 and
  // receive the tool's messages.
  vantrel::GuardStandardStreams();
  // A closed pipe on standard output shows as a failed write, which ends the run cleanly.
  signal(SIGPIPE, SIG_IGN);
  try {
    return vantrel::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // bad_alloc is caught ahead of its base class exception, and its message is a fixed text that
    // needs no formatting when memory has run out.
    std::fputs("vantrel: not enough memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantrel: %s\n", e.what());
  }
  // Reached only after a caught exception; it ends with the same status as a setup error.
  return 2;
}
