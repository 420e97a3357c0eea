/*
 * Parses the options of `vantrel serve` into one ServiceOptions and hands it to
 * service::RunService, whose result becomes the exit status. Each table entry pairs an option with
 * a small function that stores its value or returns an error text. BuildPackage goes along as a
 * callback: it runs the pack option parser on a list of words, so that a package is built inside
 * the process. The exported function at the end gives whoever opens the library a pointer to
 * Serve.
 */
#include "host/serve_command.h"

#include <signal.h>

#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/job_options.h"
#include "service/service.h"

namespace vantrel {

namespace {

using service::ServiceOptions;

const char kServeHelp[] =
    "usage: vantrel serve [OPTIONS]\n"
    "\n"
    "Runs the controller's host service: jobs are submitted over HTTP (JSON), kept in a\n"
    "database in the data folder, and run one at a time on the device; the operator's page is\n"
    "at /. Every request to /api/ and /metrics needs the bearer token, which the first start\n"
    "writes to DATA/token. The queue starts held: nothing runs until an operator releases it\n"
    "(or --release-queue). SIGINT or SIGTERM ends the service; a job that runs then is\n"
    "recorded as interrupted.\n";

// The setters in the table answer with an error text, where an empty string means the value was
// taken. An empty value is refused and leaves *into as it was.
std::string Keep(const std::string& v, std::string* into) {
  if (v.empty()) return "expected a value";
  *into = v;
  return "";
}

const Option<ServiceOptions> kServeOptions[] = {
    {"--listen", nullptr, "HOST:PORT", false,
     "where to take requests (default 127.0.0.1:8040; 0.0.0.0:PORT\n"
     "for every network; port 0: any free port)",
     [](const std::string& v, ServiceOptions* o) { return Keep(v, &o->listen); }},
    {"--data", nullptr, "DIR", false, "the data folder (default ./vantrel-data)",
     [](const std::string& v, ServiceOptions* o) { return Keep(v, &o->data); }},
    {"--token-file", nullptr, "FILE", false,
     "read the bearer token from FILE (mode 0600) instead of DATA/token",
     [](const std::string& v, ServiceOptions* o) { return Keep(v, &o->token_file); }},
    {"--cert", nullptr, "FILE", false, "HTTPS with this certificate (PEM; with --key)",
     [](const std::string& v, ServiceOptions* o) { return Keep(v, &o->cert_file); }},
    {"--key", nullptr, "FILE", false, "the certificate's private key (PEM)",
     [](const std::string& v, ServiceOptions* o) { return Keep(v, &o->key_file); }},
    {"--release-queue", nullptr, nullptr, false,
     "start with the queue released: submitted jobs run at once",
     [](const std::string&, ServiceOptions* o) {
       o->release_queue = true;
       return std::string();
     }},
    {"--max-body", nullptr, "MIB", false, "the largest request body (default 64 MiB)",
     [](const std::string& v, ServiceOptions* o) {
       int64_t mib;
       if (!ParseWholeNumber(v, 1, 1024, &mib)) return std::string("expected 1 to 1024");
       // MiB to bytes: 64 becomes 67108864. The upper bound of 1024 gives 2^30, which still fits a
       // 32-bit size_t.
       o->max_body = size_t(mib) << 20;
       return std::string();
     }},
    {"--www", nullptr, "DIR", false, "the operator's page (default: the installed one)",
     [](const std::string& v, ServiceOptions* o) { return Keep(v, &o->www); }},
};

// The package `vantrel pack ARGUMENTS` would write.
bool BuildPackage(const std::vector<std::string>& arguments, std::vector<uint8_t>* package,
                  std::string* error) {
  JobOptions job;
  CommandLine line("pack");
  AddJobOptions(&line, &job, false);
  // Two leading words stand for the program and the command, since Parse is told to start at index
  // 2: {"job.lua", "--units", "mm"} becomes five words, and the first one parsed is "job.lua".
  std::vector<std::string> words{"vantrel", "pack"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken once words is complete: adding a word afterwards could move the strings and
  // leave argv dangling.
  for (std::string& w : words) argv.push_back(w.data());
  std::vector<std::string> operands;
  if (line.Parse(int(argv.size()), argv.data(), 2, &operands, error) !=
          CommandLine::Result::kGo ||
      operands.size() != 1) {
    // A help request, or a number of operands other than one, can arrive here without a message,
    // and the caller still needs a reason.
    if (error->empty()) *error = "bad pack options";
    return false;
  }
  job.job = operands[0];
  return BuildJobPackage(job, package, error);
}

}  // namespace

int Serve(int argc, char** argv) {
  ServiceOptions options;
  CommandLine line("serve");
  line.Add<ServiceOptions>("Service", kServeOptions, &options);
  std::vector<std::string> operands;
  std::string error;
  switch (line.Parse(argc, argv, 2, &operands, &error)) {
    case CommandLine::Result::kGo:
      break;
    case CommandLine::Result::kHelp:
      std::fputs((std::string(kServeHelp) + "\n" + line.OptionHelp()).c_str(), stdout);
      return 0;
    case CommandLine::Result::kVersion:
      std::puts("vantrel " VANTREL_VERSION);
      return 0;
    case CommandLine::Result::kUsageError:
      return line.UsageError(error);
  }
  if (!operands.empty()) return line.UsageError("serve takes no operand: '" + operands[0] + "'");
  // The service waits for the control signals in a thread of its own; the launcher has blocked
  // them already, and every thread started from here inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return service::RunService(options, BuildPackage);
}

}  // namespace vantrel

// The C linkage keeps the name unmangled, so that a lookup by the plain string finds it. Every
// call returns the same static table, which the caller must not free.
extern "C" __attribute__((visibility("default"))) const vantrel::ServeEntry* VantrelServeEntry() {
  static const vantrel::ServeEntry entry = {vantrel::Serve};
  return &entry;
}
