// vantrel: run, pack, list and preview marking jobs on the desktop.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "host/font_listing.h"
#include "host/job_options.h"
#include "host/job_run.h"
#include "host/preview.h"
#include "host/stream_listing.h"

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
    "usage: vantrel dump STREAM\n"
    "\n"
    "Lists the command records of a stream file (as written by run --stream), one per line:\n"
    "the offset in the stream, the record's name and its fields. A truncated or unknown record\n"
    "ends the listing with an error line; the exit status is then 1.\n";

const char kPreviewHelp[] =
    "usage: vantrel preview STREAM -o FILE.svg|FILE.png [--jumps]\n"
    "\n"
    "Plays a stream file on a virtual scan head and draws what it marks.\n"
    "\n"
    "  -o, --output FILE        the picture to write (.svg or .png)\n"
    "  --jumps                  draw the jumps too (dashed)\n";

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
  if (argc >= 3 && IsHelp(argv[2])) return Help(kDumpHelp);
  if (argc != 3) return Usage("dump takes one stream file", kDumpHelp);
  Bytes stream;
  if (!ReadFile(argv[2], &stream)) {
    std::fprintf(stderr, "vantrel: cannot read %s\n", argv[2]);
    return 2;
  }
  std::string error;
  if (!ListStream(stream, stdout, &error)) {
    std::printf("error: %s\n", error.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vantrel: %s: %s\n", argv[2], error.c_str());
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
  PreviewOptions preview;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (IsHelp(argv[i])) return Help(kPreviewHelp);
    if (arg == "-o" || arg == "--output") {
      if (i + 1 >= argc) return Usage(arg + " needs a file name", kPreviewHelp);
      output = argv[++i];
    } else if (arg == "--jumps") {
      preview.show_jumps = true;
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + arg, kPreviewHelp);
    } else if (stream_file.empty()) {
      stream_file = arg;
    } else {
      return Usage("more than one stream: " + arg, kPreviewHelp);
    }
  }
  if (stream_file.empty()) return Usage("no stream file given", kPreviewHelp);
  if (output.empty()) return Usage("no output file given (-o FILE)", kPreviewHelp);
  Bytes stream;
  if (!ReadFile(stream_file, &stream)) {
    std::fprintf(stderr, "vantrel: cannot read %s\n", stream_file.c_str());
    return 2;
  }
  // Input waits do not wait: nothing can set an input of a stream replayed from a file.
  krxsim::HeadSettings settings;
  settings.input_wait_timeout = std::chrono::milliseconds(0);
  krxsim::VirtualScanHead head(std::make_shared<krxsim::LocalPeripherals>(), settings);
  head.Consume(stream);
  head.Finish();
  krxsim::HeadReport report = head.Report();
  std::string error;
  if (!WritePreview(head.Moves(), output, preview, &error)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 2;
  }
  if (!report.error.empty()) {
    std::fprintf(stderr, "vantrel: %s: %s (drawn up to there)\n", stream_file.c_str(),
                 report.error.c_str());
    return 1;
  }
  return 0;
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
    if (topic.empty()) return Help(kUsage);
    return Usage("no command " + topic, kUsage);
  }
  if (command == "run") return Run(argc, argv);
  if (command == "pack") return Pack(argc, argv);
  if (command == "dump") return Dump(argc, argv);
  if (command == "fonts") return Fonts(argc, argv);
  if (command == "preview") return Preview(argc, argv);
  return Usage("unknown command " + command, kUsage);
}
