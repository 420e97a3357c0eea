#include "platform/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {
namespace {

// The folder of a path, for flushing the rename to the disk.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(size_t(written));
  }
  return true;
}

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool ReadSmallFile(const std::string& path, size_t max_bytes, std::optional<std::string>* contents,
                   std::string* error) {
  contents->reset();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = Reason("cannot open it");
    return false;
  }
  std::string bytes;
  char buffer[256];
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = Reason("cannot read it");
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, size_t(got));
    if (bytes.size() > max_bytes) {
      *error = "it is too long";
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (ok) *contents = std::move(bytes);
  return ok;
}

LockedFile::LockedFile(std::string host_path) : path_(std::move(host_path)) {
  struct stat info;
  if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error_ = "it is a folder";
    return;
  }
  std::string lock_path = path_ + ".lock";
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    Fail("cannot open its lock file");
    return;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      Fail("cannot lock it");
      ::close(fd);
      return;
    }
  }
  lock_fd_ = fd;
}

LockedFile::~LockedFile() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing drops the lock
}

bool LockedFile::Fail(const char* what) {
  error_ = Reason(what);
  return false;
}

bool LockedFile::Replace(std::string_view contents) {
  // Only the holder of the lock writes the new file, so one fixed name serves; what a writer
  // that was killed left there is emptied first.
  std::string fresh = path_ + ".new";
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return Fail("cannot make its new version");
  bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
  if (!written) Fail("cannot write its new version");
  if (::close(fd) != 0 && written) written = Fail("cannot write its new version");
  if (!written) {
    ::unlink(fresh.c_str());
    return false;
  }
  if (::rename(fresh.c_str(), path_.c_str()) != 0) {
    Fail("cannot replace it");
    ::unlink(fresh.c_str());
    return false;
  }
  // The rename is on the disk once the folder is: a power loss after this keeps the new file.
  int folder = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace vantrel
