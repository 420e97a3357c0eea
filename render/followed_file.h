// An unlinked temporary file that one thread appends to while other threads read what is
// already in it, each at its own pace: memory stays the same however much is written.
#ifndef VANTREL_RENDER_FOLLOWED_FILE_H_
#define VANTREL_RENDER_FOLLOWED_FILE_H_

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace vantrel {

class FollowedFile {
 public:
  FollowedFile() = default;
  ~FollowedFile();
  FollowedFile(const FollowedFile&) = delete;
  FollowedFile& operator=(const FollowedFile&) = delete;

  // Creates the file; false with *error set when it cannot. `what` names the file's user in
  // errors ("the preview").
  bool Open(const std::string& what, std::string* error);
  bool is_open() const { return file_ != nullptr; }

  // Appends size bytes; readers see them once they are all written. A failed write is kept
  // and reported to the readers. Only one thread appends.
  void Append(const void* data, size_t size);
  // Nothing more comes: readers that have read everything stop waiting. Idempotent.
  void Close();

  // Waits until the file holds more than `offset` bytes or is closed and returns its length
  // then (== offset: closed, and everything read). False with *error set when a write failed.
  bool WaitBeyond(uint64_t offset, uint64_t* length, std::string* error);
  // Exactly size bytes at offset, below a length WaitBeyond gave; false with *error set.
  bool Read(void* buffer, size_t size, uint64_t offset, std::string* error) const;

 private:
  std::FILE* file_ = nullptr;
  std::string what_;
  std::mutex mutex_;
  std::condition_variable grown_;
  uint64_t length_ = 0;
  bool closed_ = false;
  int write_errno_ = 0;
};

}  // namespace vantrel

#endif  // VANTREL_RENDER_FOLLOWED_FILE_H_
