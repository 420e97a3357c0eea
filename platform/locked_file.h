// A small file that several processes read and replace in turn, such as a counter: an exclusive
// lock that every process on the host honours, and a replacement that a crash never leaves half
// done.
//
// The lock is an flock on "<file>.lock" beside the file, a lock file that is made when missing
// and never replaced, so that the lock outlives every replacement of the file itself. The system
// drops it when its holder ends, however it ends (a kill included), so no lock is left stale.
// A replacement writes "<file>.new" beside the file, flushes it to the disk, renames it over the
// file and flushes the folder: the file holds either its old or its new contents, never a part.
#ifndef VANTREL_PLATFORM_LOCKED_FILE_H_
#define VANTREL_PLATFORM_LOCKED_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The contents of the small file at path, or nullopt when it does not exist. A reader needs no
// lock: it sees a file as it was before or after a replacement, whole. At most max_bytes are
// read; a longer file fails. False, with *error, when it cannot be read.
bool ReadSmallFile(const std::string& path, size_t max_bytes, std::optional<std::string>* contents,
                   std::string* error);

class LockedFile {
 public:
  // Locks the file at host_path, waiting while another holder has it. ok() tells whether the
  // lock was taken; error() says why not (the folder is missing, is read-only, ...).
  explicit LockedFile(std::string host_path);
  ~LockedFile();  // unlocks
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool ok() const { return lock_fd_ >= 0; }
  const std::string& error() const { return error_; }

  // Replaces the file's contents as the header says. False (with error()) when any step fails;
  // the file then keeps its old contents.
  bool Replace(std::string_view contents);

 private:
  bool Fail(const char* what);

  std::string path_;
  std::string error_;
  int lock_fd_ = -1;
};

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_LOCKED_FILE_H_
