/*
 * Feeds a stream's bytes in chunks to a virtual scan head local to the call, which passes each
 * move to the spool through a callback. The report is taken only after the last chunk.
 */
#include "render/stream_replay.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_names.h"

namespace vantrel {

namespace {

constexpr size_t kChunk = 1 << 16;

}  // namespace

bool PlayStreamFile(const std::string& path, MoveSpool* spool, krxsim::HeadReport* report,
                    std::string* error, const std::atomic<bool>* cancel) {
  // "-" is standard input, which stays open.
  bool standard_input = path == "-";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      standard_input ? stdin : std::fopen(path.c_str(), "rb"),
      standard_input ? [](std::FILE*) { return 0; } : std::fclose);
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Checked on the open descriptor, not the path, so it covers standard input and the very file
  // being read.
  struct stat kind;
  if (::fstat(::fileno(file.get()), &kind) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (const char* refused = RefusedInputKind(kind, standard_input)) {
    *error = "cannot read " + path + ": " + refused;
    return false;
  }
  krxsim::HeadSettings settings;
  settings.input_wait_timeout = std::chrono::milliseconds(0);
  settings.keep_moves = false;
  if (spool != nullptr) settings.on_move = [spool](const krxsim::HeadMove& m) { spool->Add(m); };
  krxsim::VirtualScanHead head(std::make_shared<krxsim::LocalPeripherals>(), settings);
  std::vector<uint8_t> chunk(kChunk);
  size_t got;
  // A 150000-byte file gives chunks of 65536, 65536 and 18928 bytes.
  while ((cancel == nullptr || !cancel->load()) &&
         (got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    head.Consume(std::span<const uint8_t>(chunk.data(), got));
  }
  // fread returns 0 at the end and on failure alike. On failure *report stays untouched, though
  // the spool may already hold moves.
  if (std::ferror(file.get())) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // A cancelled replay comes through here too and returns true.
  head.Finish();
  *report = head.Report();
  return true;
}

}  // namespace vantrel
