/*
 * Passes bytes from one appending thread to readers through a file: Append writes them and then
 * publishes the new length under the mutex, WaitBeyond sleeps until there is news, and Read
 * fetches published bytes with pread, without the lock. Open has to succeed before Append or Read,
 * which both use the file's descriptor.
 */
#include "render/followed_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

FollowedFile::~FollowedFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FollowedFile::Open(const std::string& what, std::string* error) {
  what_ = what;
  file_ = std::tmpfile();
  if (file_ == nullptr) {
    *error = "cannot create a temporary file for " + what + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void FollowedFile::Append(const void* data, size_t size) {
  // The file's own descriptor, without stdio: readers read at offsets of their own.
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t left = size;
  int failure = 0;
  while (left != 0) {
    ssize_t put = write(fileno(file_), bytes, left);
    if (put < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO stands for it and the loop cannot spin.
    if (put <= 0) {
      failure = put < 0 ? errno : EIO;
      break;
    }
    bytes += put;
    left -= size_t(put);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The length grows only after the whole block is written; of several failures the first is
    // kept.
    if (failure == 0) {
      length_ += size;
    } else if (write_errno_ == 0) {
      write_errno_ = failure;
    }
  }
  grown_.notify_all();
}

void FollowedFile::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  grown_.notify_all();
}

bool FollowedFile::WaitBeyond(uint64_t offset, uint64_t* length, std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  grown_.wait(lock, [&] { return length_ > offset || closed_ || write_errno_ != 0; });
  // Checked before the length, so a failure also ends reading of bytes published earlier.
  if (write_errno_ != 0) {
    *error = "cannot write " + what_ + "'s temporary file: " + std::strerror(write_errno_);
    return false;
  }
  *length = length_;
  return true;
}

bool FollowedFile::Read(void* buffer, size_t size, uint64_t offset, std::string* error) const {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fileno(file_), bytes + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // pread returns 0 at the end of the file, which counts as a failure here.
    if (got <= 0) {
      *error = "cannot read " + what_ + "'s temporary file: " +
               std::strerror(got < 0 ? errno : EIO);
      return false;
    }
    done += size_t(got);
  }
  return true;
}

}  // namespace vantrel
