/*
 * Reads whole input files into memory, and checks and writes output files, with each failure
 * described in *error. ReadInputFile opens and classifies the source, then ReadAll fills the
 * buffer under the size limit. CheckOutputFile only looks at the path and its folder, so
 * WriteOutputFile can still fail later and reports that itself. Bytes for standard output pass
 * through stdio, and FlushStandardOutput tells whether a write failed.
 */
#include "host/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace vantrel {
namespace {

constexpr char kStandardStream[] = "-";

std::string Named(const std::string& what, const std::string& path) {
  std::string name = path == kStandardStream ? "standard input" : path;
  return what.empty() ? name : what + " " + name;
}

bool Fail(const std::string& verb, const std::string& what, const std::string& path,
          const std::string& reason, std::string* error) {
  *error = "cannot " + verb + " " + Named(what, path) + ": " + reason;
  return false;
}

std::string LimitText() {
  return "larger than " + std::to_string(kLargestInputFile >> 20) + " MiB";
}

// Reads fd to its end, at most kLargestInputFile bytes; `expected` is the size it is likely to
// have (one byte more shows the end without growing the buffer), 0 when unknown. The buffer is
// only as large as that: a job script is often a few hundred bytes, and zeroing a larger
// buffer costs a short run page faults.
bool ReadAll(int fd, size_t expected, Bytes* bytes, std::string* reason) {
  constexpr size_t kChunk = 1 << 16;
  // A 300-byte file gets 301 bytes: the first read can take all 300, and the second, asking for
  // the spare one, returns 0 and ends the loop.
  bytes->resize(expected > 0 ? expected + 1 : kChunk);
  size_t used = 0;
  for (;;) {
    // A full buffer must grow before the read, as a request for 0 bytes would look like the end of
    // the input. The cap is one byte past the limit, so that input that is too long shows itself
    // by that byte.
    if (used == bytes->size()) bytes->resize(std::min(2 * used, kLargestInputFile + 1));
    ssize_t n = ::read(fd, bytes->data() + used, bytes->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    used += size_t(n);
    if (used > kLargestInputFile) {
      *reason = LimitText();
      return false;
    }
  }
  bytes->resize(used);
  return true;
}

}  // namespace

bool ReadInputFile(const std::string& path, const std::string& what, Bytes* bytes,
                   std::string* error) {
  static bool standard_input_read = false;
  bool standard_input = path == kStandardStream;
  if (standard_input && standard_input_read) {
    return Fail("read", what, path, "standard input is read only once", error);
  }
  int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("read", what, path, std::strerror(errno), error);
  struct stat s;
  std::string reason;
  if (::fstat(fd, &s) != 0) {
    reason = std::strerror(errno);
  } else if (const char* refused = RefusedInputKind(s, standard_input)) {
    reason = refused;
  } else if (S_ISREG(s.st_mode) && uint64_t(s.st_size) > kLargestInputFile) {
    reason = LimitText();
  } else {
    try {
      // The result is not looked at: a failure leaves its text in reason, and an empty reason is
      // what means success below.
      ReadAll(fd, S_ISREG(s.st_mode) ? size_t(s.st_size) : 0, bytes, &reason);
    } catch (const std::bad_alloc&) {
      reason = "not enough memory";
    }
  }
  if (standard_input) {
    // Set after a refusal or a failed read too, so a second "-" is turned away whatever became of
    // the first. Descriptor 0 stays open.
    standard_input_read = true;
  } else {
    ::close(fd);
  }
  if (!reason.empty()) {
    // Swapping with an empty buffer gives the memory back and leaves the caller no partial data.
    Bytes().swap(*bytes);
    return Fail("read", what, path, reason, error);
  }
  return true;
}

bool CheckOutputFile(const std::string& path, std::string* error,
                     std::initializer_list<const char*> extensions) {
  if (extensions.size() > 0) {
    std::string names;
    bool known = false;
    for (const char* e : extensions) {
      known |= HasExtension(path, e);
      names += (names.empty() ? "" : " or ") + std::string(e);
    }
    if (!known) return Fail("write", "", path, "the name must end in " + names, error);
  }
  if (path == kStandardStream) {
    // F_GETFL writes nothing, yet fails when the descriptor is closed.
    if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) {
      *error = std::string("cannot write standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  struct stat s;
  if (::stat(path.c_str(), &s) == 0) {
    if (S_ISDIR(s.st_mode)) return Fail("write", "", path, std::strerror(EISDIR), error);
    if (::access(path.c_str(), W_OK) != 0)
      return Fail("write", "", path, std::strerror(errno), error);
    return true;
  }
  // Only a name that does not exist goes on to the folder check, which asks whether it could be
  // created.
  if (errno != ENOENT) return Fail("write", "", path, std::strerror(errno), error);
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "p.svg" has an empty parent, which means the current folder.
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &s) != 0) return Fail("write", "", path, std::strerror(errno), error);
  if (!S_ISDIR(s.st_mode)) return Fail("write", "", path, std::strerror(ENOTDIR), error);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return Fail("write", "", path, std::strerror(errno), error);
  }
  return true;
}

bool WriteOutputFile(const std::string& path, const Bytes& bytes, std::string* error) {
  if (path == kStandardStream) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return FlushStandardOutput(error);
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail("write", "", path, std::strerror(errno), error);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may change errno, so the reason for the failed write is kept first.
      int saved = errno;
      ::close(fd);
      return Fail("write", "", path, std::strerror(saved), error);
    }
    done += size_t(n);
  }
  // Some file systems report a delayed write error only at close, so its result counts as well.
  if (::close(fd) != 0) return Fail("write", "", path, std::strerror(errno), error);
  return true;
}

bool FlushStandardOutput(std::string* error) {
  // The stream's error flag stays set after an earlier failed write, so the flush can succeed and
  // still end in an error. Clearing errno first keeps an unrelated old reason out of the message,
  // which then says "write error".
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  *error = std::string("cannot write standard output: ") +
           (errno != 0 ? std::strerror(errno) : "write error");
  return false;
}

}  // namespace vantrel
