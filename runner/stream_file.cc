/*
 * Passes the device's bytes through: each segment is written and flushed to the file, then given
 * to the next consumer whether or not the write worked. Consume and Close share the file and the
 * first error under one mutex. That error ends all further writing and is what Close reports.
 */
#include "runner/stream_file.h"

#include <cerrno>
#include <cstring>

namespace vantrel {

std::shared_ptr<StreamFileWriter> StreamFileWriter::Open(
    const std::string& path, std::shared_ptr<krxsim::SegmentConsumer> next, std::string* error) {
  std::FILE* file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_shared<StreamFileWriter>(file, path, std::move(next));
}

StreamFileWriter::StreamFileWriter(std::FILE* file, std::string path,
                                   std::shared_ptr<krxsim::SegmentConsumer> next)
    : path_(std::move(path)), next_(std::move(next)), file_(file) {}

StreamFileWriter::~StreamFileWriter() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

void StreamFileWriter::Consume(std::span<const uint8_t> bytes) {
  bool failed_now = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Flushed segment by segment, so the file shows what the device has taken so far.
    if (file_ != nullptr && write_error_ == 0 &&
        (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
         std::fflush(file_) != 0)) {
      write_error_ = errno != 0 ? errno : EIO;
      failed_now = true;
    }
  }
  // Called without the lock, so the callback may itself call Close.
  if (failed_now && on_failure_) on_failure_();
  next_->Consume(bytes);
}

bool StreamFileWriter::Close(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) return true;
  int failure = write_error_;
  // Closing writes out what is still buffered and can fail by itself. Standard output is flushed
  // but stays open.
  int ended = file_ == stdout ? std::fflush(file_) : std::fclose(file_);
  // An earlier write error wins over one from closing.
  if (ended != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  file_ = nullptr;
  if (failure == 0) return true;
  *error = "cannot write " + path_ + ": " + std::strerror(failure);
  return false;
}

}  // namespace vantrel
