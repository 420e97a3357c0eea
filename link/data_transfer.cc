// SendData and SendData2: a block of command bytes copied segment by segment into the driver's
// buffer pool, each segment handed over with a write.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "formats/coding.h"
#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "link/link_state.h"
#include "link/message_log.h"
#include "platform/debug_console.h"
#include "platform/last_error.h"
#include "platform/ticks.h"
#include "platform/utf.h"

namespace kestrum {
namespace {

// SendData's results; SendData2 folds every failure into 0.
enum TransferResult : int {
  kSent = 0,
  kAborted = 1,  // also: not connected
  kParamsFailed = 2,
  kSectionFailed = 3,
  kMapFailed = 4,
  kWriteFailed = 5,
  kSegmentFailed = 7,
  kExceptionRaised = 8,
};

constexpr const char kSegmentLabel[] = "SendData() - IOCTL_KRX_GET_BUF_POOL_SEGMENT";

struct PoolParams {
  uint32_t pool_size = 0;
  uint32_t segment_size = 0;
  std::u16string name;
};

PoolParams DecodePoolParams(const uint8_t* record) {
  PoolParams params;
  params.pool_size = vantrel::DecodeFixed32(record + krx::kBufPoolPoolSizeOffset);
  params.segment_size = vantrel::DecodeFixed32(record + krx::kBufPoolSegmentSizeOffset);
  // The name stops at its terminator or at the end of the field, whichever comes first.
  for (uint32_t i = 0; i + 1 < krx::kBufPoolNameChars; ++i) {
    char16_t c = vantrel::DecodeFixed16(record + krx::kBufPoolNameOffset + 2 * i);
    if (c == u'\0') break;
    params.name.push_back(c);
  }
  return params;
}

// One transfer of a block. The pool is the module's BufferPool for SendData and a local one
// for SendData2; debug says whether failures are written to the debug console.
class Transfer {
 public:
  Transfer(const uint8_t* data, int32_t length, BufferPool* pool, bool debug)
      : data_(data), length_(length), pool_(pool), debug_(debug) {}

  // Steps from enabling command processing to the last segment write; the caller has done the
  // entry checks and set the sending-data flag.
  TransferResult Run() {
    try {
      return CopyIntoPool();
    } catch (...) {
      LogLastError(kSegmentLabel);
      Debug("\r FPGA: SendData() CATCH Exit");
      return kExceptionRaised;
    }
  }

 private:
  bool AbortSeen() {
    if (State().abort_flag.load() == 0) return false;
    Messages().Store("FPGA: SendData() - Abort detected.");
    return true;
  }

  void Debug(const std::string& line) {
    if (debug_) vantrel::DebugConsoleWrite(line);
  }

  void DebugCurrentMessage() { Debug("\r FPGA: ERROR:" + Messages().TextUtf8()); }

  TransferResult CopyIntoPool() {
    StartCommandProcessing(1);
    uint8_t record[krx::kBufPoolParamsSize] = {};
    bool asked = SendRequestRaising(krx::IOCTL_KRX_GET_BUF_POOL_PARAMS, nullptr, 0, record,
                                    sizeof record);
    PoolParams params = DecodePoolParams(record);
    // A segment size of 0 would never move the transfer on.
    if (asked && params.segment_size == 0) {
      vantrel::SetLastErrorCode(vantrel::kErrorInvalidData);
      asked = false;
    }
    if (!asked) {
      LogLastError("SendData() - IOCTL_KRX_GET_BUF_POOL_PARAMS");
      return kParamsFailed;
    }
    if (AbortSeen()) return kAborted;
    if (!pool_->section) {
      std::optional<std::string> name = vantrel::Utf16ToUtf8(params.name);
      if (name) pool_->section = vantrel::SharedSection::OpenOrCreate(*name, params.pool_size);
      if (!pool_->section) {
        Messages().Store("FPGA: SendData() - MemoryMapFile.CreateFileMapping failed.");
        return kSectionFailed;
      }
      pool_->segment_size = params.segment_size;
    }
    if (AbortSeen()) return kAborted;
    if (!pool_->view) {
      pool_->view = pool_->section->Map();
      if (!pool_->view) {
        Messages().Store("FPGA: SendData() - MemoryMapFile.MapViewOfFile failed.");
        return kMapFailed;
      }
    }
    return SendSegments();
  }

  TransferResult SendSegments() {
    int32_t sent = 0;
    while (sent < length_) {
      if (AbortSeen()) return kAborted;
      uint8_t offset_bytes[4] = {};
      uint32_t piece = std::min(static_cast<uint32_t>(length_ - sent), pool_->segment_size);
      if (!SendRequestRaising(krx::IOCTL_KRX_GET_BUF_POOL_SEGMENT, nullptr, 0, offset_bytes,
                              sizeof offset_bytes)) {
        if (LogLastError(kSegmentLabel) == krx::kErrorNoMoreItems) {
          WaitForFreeSegment();
          continue;
        }
        DebugCurrentMessage();
        return kSegmentFailed;
      }
      uint32_t offset = vantrel::DecodeFixed32(offset_bytes);
      // The copy stays inside the mapped section whatever offset the driver answered.
      if (offset > pool_->view->size() || piece > pool_->view->size() - offset) {
        vantrel::SetLastErrorCode(vantrel::kErrorInvalidData);
        LogLastError(kSegmentLabel);
        DebugCurrentMessage();
        return kSegmentFailed;
      }
      if (AbortSeen()) return kAborted;
      if (data_ == nullptr) throw std::invalid_argument("SendData: no block");
      std::memcpy(pool_->view->data() + offset, data_ + sent, piece);
      if (AbortSeen()) return kAborted;
      sent += static_cast<int32_t>(piece);
      if (!State().device.load()->Write(offset_bytes, piece, nullptr)) {
        LogLastError("SendData() - DeviceDriver.WriteFile()");
        DebugCurrentMessage();
        return kWriteFailed;
      }
    }
    return kSent;
  }

  // No segment is free: poll while the hardware drains the pool, or switch command processing
  // on when it is off, since then nothing drains it.
  void WaitForFreeSegment() {
    if (IsCmdEnabled()) {
      vantrel::SleepMs(1);
    } else {
      StartCommandProcessing(0);
    }
  }

  const uint8_t* data_;
  int32_t length_;
  BufferPool* pool_;
  bool debug_;
};

// Entry checks shared by both transfers; true when the transfer may start.
bool EntryChecksPass(TransferResult* result) {
  if (State().abort_flag.load() != 0) {
    Messages().Store("FPGA: SendData() - Abort detected.");
    *result = kAborted;
    return false;
  }
  Messages().Store("FPGA: SendData() - Data successfully sent.");
  if (State().abort_flag.load() != 0 || !IsConnected()) {
    Messages().Store("FPGA: SendData() - Connect was not called.");
    *result = kAborted;
    return false;
  }
  return true;
}

}  // namespace
}  // namespace kestrum

using kestrum::State;

int SendData(const void* data, int32_t length) {
  kestrum::TransferResult result = kestrum::kSent;
  if (kestrum::EntryChecksPass(&result)) {
    State().sending_data_flag.store(1);
    kestrum::Transfer transfer(static_cast<const uint8_t*>(data), length, &State().pool, true);
    result = transfer.Run();
  }
  if (result != kestrum::kSent) {
    char line[96];
    std::snprintf(line, sizeof line, " bErrorOccurred= %d.", static_cast<int>(result));
    vantrel::DebugConsoleWrite("\r " + kestrum::Messages().TextUtf8() + line);
    State().pool.Release();
  }
  State().sending_data_flag.store(0);
  return result;
}

int SendData2(const void* data, int32_t length) {
  kestrum::TransferResult result = kestrum::kSent;
  if (!kestrum::EntryChecksPass(&result)) return 0;
  State().sending_data_flag.store(1);
  kestrum::BufferPool pool;
  kestrum::Transfer transfer(static_cast<const uint8_t*>(data), length, &pool, false);
  result = transfer.Run();
  pool.Release();
  State().sending_data_flag.store(0);
  return result == kestrum::kSent ? 1 : 0;
}
