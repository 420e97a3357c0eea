// vantrel: run, pack, list and preview marking jobs on the desktop.
#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "host/font_listing.h"
#include "host/job_options.h"
#include "formats/package_reader.h"
#include "host/job_run.h"
#include "host/preview.h"
#include "host/stream_listing.h"
#include "host/stream_replay.h"
#include "host/verify.h"

namespace vantrel {
namespace {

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
    "  help [COMMAND] show the help of a command\n"
    "\n"
    "Exit status: 0 the job completed without a script error, 1 a script error, a stop or a\n"
    "stream that does not decode, 2 a usage, file or setup error.\n";

const char kRunHelp[] =
    "usage: vantrel run JOB [OPTIONS]\n"
    "\n"
    "Runs JOB (a job package file, or a .lua file taken as the job script) through the engine,\n"
    "the device link and the simulated driver with its virtual scan head. Every message of the\n"
    "job is printed on standard output as it arrives, one per line. Ctrl-C stops the job (a\n"
    "second one ends the program); SIGUSR1 pauses it and SIGUSR2 resumes it.\n"
    "\n"
    "Output:\n"
    "  --stream FILE            write every byte the device received, in order\n"
    "  --preview FILE           draw what was marked, as FILE.svg or FILE.png\n"
    "  --preview-jumps          draw the jumps too (dashed)\n"
    "  --spot MM                the beam's spot, as the preview draws marks (default 0.03)\n"
    "  --stats                  print marked and jump lengths, record counts, estimated time\n"
    "  --no-progress            no progress line on standard error\n"
    "Inputs of the virtual scan head:\n"
    "  --input PIN=LEVEL[@MS]   set input PIN (0-9, 16-31) to 0 or 1, at once or MS\n"
    "                           milliseconds after the start; repeatable\n"
    "  --input-timeout MS       how long a wait for an input may last (default 3000)\n";

const char kPackHelp[] =
    "usage: vantrel pack JOB [OPTIONS] -o FILE\n"
    "\n"
    "Writes the job package that `vantrel run JOB` with the same options would run.\n"
    "\n"
    "  -o, --output FILE        the package file to write\n";

const char kFontsHelp[] =
    "usage: vantrel fonts FILE|NAME...\n"
    "\n"
    "Lists, for each font file (.ttf, .otf, a Hershey .jhf), installed Hershey font NAME or job\n"
    "package, the names by which a job finds the font: text.font = \"...\" takes any of them,\n"
    "without regard to letter case. A file the renderer cannot read is an error (exit 2).\n";

const char kDumpHelp[] =
    "usage: vantrel dump [--mm [--cal-x BITS] [--cal-y BITS]] STREAM\n"
    "\n"
    "Lists the command records of a stream file (as written by run --stream), one per line:\n"
    "the offset in the stream, the record's name and its fields. A truncated or unknown record\n"
    "ends the listing with an error line; the exit status is then 1.\n"
    "\n"
    "  --mm                     also positions in mm, speeds in mm/s and the power in percent\n"
    "  --cal-x, --cal-y BITS    bits per millimetre on each axis (default 500)\n";

const char kPreviewHelp[] =
    "usage: vantrel preview STREAM [-o FILE.svg|FILE.png] [OPTIONS]\n"
    "\n"
    "Plays a stream file on a virtual scan head and draws what it marks: an SVG 1:1 in\n"
    "millimetres, a PNG with a scale bar. The field's outline is drawn when something reached\n"
    "the field's edge.\n"
    "\n"
    "  -o, --output FILE        the picture to write (.svg or .png)\n"
    "  --jumps                  draw the jumps too (dashed)\n"
    "  --field                  show the whole field with its outline\n"
    "  --spot MM                the beam's spot: the width of every mark (default 0.03)\n"
    "  --stats                  print marked and jump lengths, record counts, estimated time\n"
    "  --cal-x, --cal-y BITS    bits per millimetre on each axis (default 500)\n";

const char kVerifyHelp[] =
    "usage: vantrel verify JOB|STREAM [OPTIONS]\n"
    "\n"
    "Draws what a job (a package file or a .lua job script, run as `vantrel run` runs it) or a\n"
    "stream file (any other file) marks, each mark as wide as the beam's spot, and reads every\n"
    "barcode in it with zxing-cpp. Prints one line per symbol read: the symbology, the text,\n"
    "and where it lies (its lower left corner and its size, in millimetres), and one line per\n"
    "dense marked area where nothing could be read.\n"
    "\n"
    "  --spot MM                the beam's spot (default 0.03)\n"
    "  --expect TEXT            exit 1 unless a symbol reads TEXT; repeatable\n"
    "  --cal-x, --cal-y BITS    bits per millimetre on each axis (default 500)\n"
    "A job also takes the job options of `vantrel run` (see `vantrel help run`).\n";

int Usage(const std::string& error, const char* help) {
  std::fprintf(stderr, "vantrel: %s\n\n%s", error.c_str(), help);
  return 2;
}

int Help(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

const char kSpotError[] = "--spot needs the spot's diameter in millimetres, above 0 and at most 10";

bool ParseSpot(const std::string& text, double* mm) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 10) {
    return false;
  }
  *mm = value;
  return true;
}

// --cal-x and --cal-y of the commands that read a stream file: the job option, alone.
bool IsCalibrationOption(const std::string& arg) { return arg == "--cal-x" || arg == "--cal-y"; }

Calibration CalibrationOf(const JobOptions& job) {
  return {job.machine.BitsPerMmX, job.machine.BitsPerMmY};
}

bool ReadStream(const std::string& path, Bytes* stream) {
  if (ReadFile(path, stream)) return true;
  std::fprintf(stderr, "vantrel: cannot read %s\n", path.c_str());
  return false;
}

// Ctrl-C while a stream file is replayed and drawn: the first one stops the work (what was
// drawn is written), the second ends the process as it normally would.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

const std::atomic<bool>* WatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return &interrupted;
}

// What ParseRunOrPack returns when it has shown the help: nothing more to do, exit status 0.
constexpr int kHelpShown = -1;

// The options of run and pack; `output` is set for pack only. Returns 0 to go on, kHelpShown,
// or the exit status of a usage error.
int ParseRunOrPack(int argc, char** argv, bool pack, RunOptions* run, std::string* output) {
  const char* help = pack ? kPackHelp : kRunHelp;
  std::string full_help = std::string(help) + "\n" + kJobOptionsHelp;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string error;
    if (IsHelp(argv[i])) {
      Help(full_help.c_str());
      return kHelpShown;
    }
    if (ParseJobOption(argc, argv, &i, &run->job, &error)) {
      if (!error.empty()) return Usage(error, full_help.c_str());
      continue;
    }
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (pack && (arg == "-o" || arg == "--output")) {
      if (!value(output)) return Usage(arg + " needs a file name", full_help.c_str());
    } else if (!pack && arg == "--stream") {
      if (!value(&run->stream_file)) return Usage("--stream needs a file name", full_help.c_str());
    } else if (!pack && arg == "--preview") {
      if (!value(&run->preview_file)) return Usage("--preview needs a file name", full_help.c_str());
    } else if (!pack && arg == "--preview-jumps") {
      run->preview_jumps = true;
    } else if (!pack && arg == "--spot") {
      if (!ParseSpot(value(&text) ? text : "", &run->spot_mm)) return Usage(kSpotError, full_help.c_str());
    } else if (!pack && arg == "--stats") {
      run->stats = true;
    } else if (!pack && arg == "--no-progress") {
      run->progress = false;
    } else if (!pack && arg == "--input") {
      InputChange change;
      if (!value(&text) || !ParseInputChange(text, &change)) {
        return Usage("--input needs PIN=LEVEL[@MS] with an input pin (0-9, 16-31) and 0 or 1",
                     full_help.c_str());
      }
      run->inputs.push_back(change);
    } else if (!pack && arg == "--input-timeout") {
      char* end = nullptr;
      long ms = value(&text) ? std::strtol(text.c_str(), &end, 10) : -1;
      if (text.empty() || end == nullptr || *end != '\0' || ms < 0) {
        return Usage("--input-timeout needs milliseconds", full_help.c_str());
      }
      run->input_timeout_ms = ms;
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + arg, full_help.c_str());
    } else if (run->job.job.empty()) {
      run->job.job = arg;
    } else {
      return Usage("more than one job: " + arg, full_help.c_str());
    }
  }
  if (run->job.job.empty()) return Usage("no job given", full_help.c_str());
  if (pack && output->empty()) return Usage("no output file given (-o FILE)", full_help.c_str());
  return 0;
}

int Run(int argc, char** argv) {
  RunOptions options;
  std::string unused;
  int status = ParseRunOrPack(argc, argv, false, &options, &unused);
  if (status != 0) return status == kHelpShown ? 0 : status;
  return RunJob(options);
}

int Pack(int argc, char** argv) {
  RunOptions options;
  std::string output;
  int status = ParseRunOrPack(argc, argv, true, &options, &output);
  if (status != 0) return status == kHelpShown ? 0 : status;
  Bytes package;
  std::string error;
  if (!BuildJobPackage(options.job, &package, &error) || !WriteFile(output, package, &error)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

int Dump(int argc, char** argv) {
  std::string stream_file;
  JobOptions job;
  bool units = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string error;
    if (IsHelp(argv[i])) return Help(kDumpHelp);
    if (arg == "--mm") {
      units = true;
    } else if (IsCalibrationOption(arg) && ParseJobOption(argc, argv, &i, &job, &error)) {
      if (!error.empty()) return Usage(error, kDumpHelp);
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + arg, kDumpHelp);
    } else if (stream_file.empty()) {
      stream_file = arg;
    } else {
      return Usage("dump takes one stream file", kDumpHelp);
    }
  }
  if (stream_file.empty()) return Usage("dump takes one stream file", kDumpHelp);
  Bytes stream;
  if (!ReadStream(stream_file, &stream)) return 2;
  std::string error;
  Calibration calibration = CalibrationOf(job);
  if (!ListStream(stream, stdout, &error, units ? &calibration : nullptr)) {
    std::printf("error: %s\n", error.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vantrel: %s: %s\n", stream_file.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int Fonts(int argc, char** argv) {
  std::vector<std::string> sources;
  for (int i = 2; i < argc; ++i) {
    if (IsHelp(argv[i])) return Help(kFontsHelp);
    sources.push_back(argv[i]);
  }
  if (sources.empty()) return Usage("fonts takes one or more font files", kFontsHelp);
  std::string error;
  if (!ListFonts(sources, stdout, &error)) {
    std::fflush(stdout);
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

int Preview(int argc, char** argv) {
  std::string stream_file, output;
  JobOptions job;
  PreviewOptions preview;
  bool stats = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string error;
    if (IsHelp(argv[i])) return Help(kPreviewHelp);
    if (arg == "-o" || arg == "--output") {
      if (i + 1 >= argc) return Usage(arg + " needs a file name", kPreviewHelp);
      output = argv[++i];
    } else if (arg == "--jumps") {
      preview.show_jumps = true;
    } else if (arg == "--field") {
      preview.show_field = true;
    } else if (arg == "--stats") {
      stats = true;
    } else if (arg == "--spot") {
      if (!ParseSpot(i + 1 < argc ? argv[++i] : "", &preview.spot_mm)) {
        return Usage(kSpotError, kPreviewHelp);
      }
    } else if (IsCalibrationOption(arg) && ParseJobOption(argc, argv, &i, &job, &error)) {
      if (!error.empty()) return Usage(error, kPreviewHelp);
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + arg, kPreviewHelp);
    } else if (stream_file.empty()) {
      stream_file = arg;
    } else {
      return Usage("more than one stream: " + arg, kPreviewHelp);
    }
  }
  if (stream_file.empty()) return Usage("no stream file given", kPreviewHelp);
  if (output.empty() && !stats) return Usage("no output file given (-o FILE)", kPreviewHelp);
  std::string error;
  if (!output.empty() && !CheckPreviewName(output, &error)) return Usage(error, kPreviewHelp);
  MoveSpool spool;
  spool.set_keep_jumps(preview.show_jumps);
  krxsim::HeadReport report;
  preview.cancel = WatchInterrupts();
  if ((!output.empty() && !spool.Open(&error)) ||
      !PlayStreamFile(stream_file, &spool, &report, &error, preview.cancel)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  if (stats) PrintStats(report, job.machine, std::nullopt);
  preview.calibration = CalibrationOf(job);
  DrawResult drawn = output.empty() ? DrawResult::kDrawn
                                    : WritePreview(&spool, output, preview, &error);
  if (drawn == DrawResult::kFailed) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  if (interrupted.load()) {
    std::fprintf(stderr, "vantrel: stopped; %s shows what was drawn until then\n",
                 output.empty() ? "nothing" : output.c_str());
    return 1;
  }
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: %s: %s (drawn up to there)\n", stream_file.c_str(),
                 report.error.c_str());
    return 1;
  }
  return 0;
}

// A job when it is a .lua script or a package file; any other file is a stream file.
bool IsJobFile(const std::string& path) {
  std::string lower;
  for (char c : path) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  if (lower.ends_with(".lua")) return true;
  uint8_t head[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  size_t got = std::fread(head, 1, sizeof(head), file);
  std::fclose(file);
  return PackageReader::IsPackageFile(head, got);
}

int Verify(int argc, char** argv) {
  RunOptions run;
  VerifyOptions verify;
  std::vector<std::string> expect;
  std::string file;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string error;
    if (IsHelp(argv[i])) return Help(kVerifyHelp);
    if (arg == "--spot") {
      if (!ParseSpot(i + 1 < argc ? argv[++i] : "", &verify.spot_mm)) {
        return Usage(kSpotError, kVerifyHelp);
      }
    } else if (arg == "--expect") {
      if (i + 1 >= argc) return Usage("--expect needs the text a symbol must read", kVerifyHelp);
      expect.push_back(argv[++i]);
    } else if (ParseJobOption(argc, argv, &i, &run.job, &error)) {
      if (!error.empty()) return Usage(error, kVerifyHelp);
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + arg, kVerifyHelp);
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("more than one job or stream: " + arg, kVerifyHelp);
    }
  }
  if (file.empty()) return Usage("no job or stream file given", kVerifyHelp);
  verify.calibration = CalibrationOf(run.job);
  auto read = [&](MoveSpool* spool, const std::atomic<bool>* cancel) {
    Verification result;
    std::string error;
    verify.cancel = cancel;
    DrawResult drawn = VerifyMarks(spool, verify, &result, &error);
    if (drawn == DrawResult::kFailed) {
      std::fprintf(stderr, "vantrel: %s\n", error.c_str());
      return 2;
    }
    if (drawn == DrawResult::kCancelled) {
      std::fputs("vantrel: verify stopped\n", stderr);
      return 1;
    }
    int status = ReportVerification(result, expect, stdout);
    std::fflush(stdout);
    return status;
  };
  if (IsJobFile(file)) {
    run.job.job = file;
    run.after = read;
    return RunJob(run);
  }
  MoveSpool spool;
  std::string error;
  krxsim::HeadReport report;
  const std::atomic<bool>* cancel = WatchInterrupts();
  if (!spool.Open(&error) || !PlayStreamFile(file, &spool, &report, &error, cancel)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  if (cancel->load()) {
    std::fputs("vantrel: verify stopped\n", stderr);
    return 1;
  }
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: %s: %s (read up to there)\n", file.c_str(),
                 report.error.c_str());
  }
  int status = read(&spool, cancel);
  return status != 0 ? status : report.error.empty() ? 0 : 1;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel;
  if (argc < 2) return Usage("no command given", kUsage);
  std::string command = argv[1];
  if (IsHelp(argv[1])) return Help(kUsage);
  if (command == "help") {
    std::string topic = argc >= 3 ? argv[2] : "";
    if (topic == "run") return Help((std::string(kRunHelp) + "\n" + kJobOptionsHelp).c_str());
    if (topic == "pack") return Help((std::string(kPackHelp) + "\n" + kJobOptionsHelp).c_str());
    if (topic == "dump") return Help(kDumpHelp);
    if (topic == "fonts") return Help(kFontsHelp);
    if (topic == "preview") return Help(kPreviewHelp);
    if (topic == "verify") return Help(kVerifyHelp);
    if (topic.empty()) return Help(kUsage);
    return Usage("no command " + topic, kUsage);
  }
  if (command == "run") return Run(argc, argv);
  if (command == "pack") return Pack(argc, argv);
  if (command == "dump") return Dump(argc, argv);
  if (command == "fonts") return Fonts(argc, argv);
  if (command == "preview") return Preview(argc, argv);
  if (command == "verify") return Verify(argc, argv);
  return Usage("unknown command " + command, kUsage);
}
