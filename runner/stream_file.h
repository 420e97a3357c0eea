// The stream file of a run: every byte the device receives, written to the file as the
// driver hands each segment on, so that no stream, however long, is held in memory; the bytes
// then go on to the next consumer (the virtual scan head).
#ifndef VANTREL_RUNNER_STREAM_FILE_H_
#define VANTREL_RUNNER_STREAM_FILE_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "driver/segment_consumer.h"

namespace vantrel {

class StreamFileWriter final : public krxsim::SegmentConsumer {
 public:
  // Creates (or empties) the file at path, or takes standard output for "-"; null with *error
  // set when it cannot.
  static std::shared_ptr<StreamFileWriter> Open(const std::string& path,
                                                std::shared_ptr<krxsim::SegmentConsumer> next,
                                                std::string* error);
  StreamFileWriter(std::FILE* file, std::string path,
                   std::shared_ptr<krxsim::SegmentConsumer> next);
  ~StreamFileWriter() override;

  // Called once, on the driver's consumer thread, when a write to the file first fails: the
  // runner stops the job there, as nothing more of it could be kept.
  void set_on_failure(std::function<void()> on_failure) { on_failure_ = std::move(on_failure); }

  void Consume(std::span<const uint8_t> bytes) override;

  // Ends the file once the device has taken everything (bytes that come later are not written);
  // false with *error set when a write failed (the first failure is kept; later bytes are not
  // written).
  bool Close(std::string* error);

 private:
  const std::string path_;
  const std::shared_ptr<krxsim::SegmentConsumer> next_;
  std::mutex mutex_;  // the consumer thread writes, the host closes
  std::FILE* file_;   // null once closed
  int write_error_ = 0;  // errno of the first failed write
  std::function<void()> on_failure_;
};

}  // namespace vantrel

#endif  // VANTREL_RUNNER_STREAM_FILE_H_
