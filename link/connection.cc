// Connection, reset, firmware, status and version, the command-processing and job switches, the
// message-queue switch, the flags and the message log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formats/coding.h"
#include "formats/krx_requests.h"
#include "link/kestrum.h"
#include "link/link_state.h"
#include "link/message_log.h"
#include "platform/last_error.h"
#include "platform/registry.h"

using kestrum::Messages;
using kestrum::State;

namespace {

// The firmware file, read whole; nothing when it cannot be read completely or is empty.
std::optional<std::vector<uint8_t>> ReadFirmwareImage(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of a program that another thread might exec while the read
  // runs.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<uint8_t>> image;
  struct stat info;
  // Only a regular file of 1 to UINT32_MAX bytes is read, because LoadFirmware narrows the size to
  // uint32_t for the request. A directory, a pipe or an empty file gives nothing.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) <= UINT32_MAX) {
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // read may deliver less than was asked, so the loop goes on from what has arrived. An error,
    // or an end of file reached early because the file shrank, leaves done short of the size and
    // the image unset.
    while (done < bytes.size()) {
      ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (count <= 0) break;
      done += static_cast<size_t>(count);
    }
    if (done == bytes.size()) image = std::move(bytes);
  }
  ::close(fd);
  return image;
}

// A value of another type, such as a dword, counts as no path, just like a missing value.
std::optional<std::string> FirmwarePath() {
  std::optional<vantrel::RegistryValue> value = vantrel::QueryRegistryValue(
      vantrel::RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "FPGAFile");
  if (!value || value->type != vantrel::RegistryValue::Type::kString) return std::nullopt;
  return value->text;
}

}  // namespace

int Connect(void) {
  if (kestrum::IsConnected()) return 1;
  std::unique_ptr<vantrel::Device> device = vantrel::Device::Open("KRX1:");
  if (!device) return 0;
  vantrel::Device* expected = nullptr;
  // A concurrent Connect that won keeps its handle; this one is closed again.
  if (State().device.compare_exchange_strong(expected, device.get(),
                                             std::memory_order_acq_rel)) {
    // The shared state owns the handle from here on. Without the release, the unique_ptr would
    // close the device that other threads may already be using.
    device.release();
  }
  return 1;
}

int Connected(void) { return kestrum::IsConnected() ? 1 : 0; }

// Returns 0 for success and 2 for every failure, unlike the 1 and 0 of Connect or SuspendJob. The
// first failed request ends the sequence and earlier ones are not undone, so a failed flush leaves
// the abort in force.
int Reset(void) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: Reset() - Connect was not called.");
    return 2;
  }
  if (!kestrum::SendRequest(krx::IOCTL_KRX_OP_ABORT, nullptr, 0, nullptr, 0)) {
    Messages().Format("FPGA: Reset() - IOCTL_KRX_OP_ABORT error=0x%x", vantrel::LastErrorCode());
    return 2;
  }
  if (!kestrum::SendRequest(krx::IOCTL_KRX_OP_BUFFER_FLUSH, nullptr, 0, nullptr, 0)) {
    Messages().Format("FPGA: Reset() - IOCTL_KRX_OP_BUFFER_FLUSH error=0x%x",
                      vantrel::LastErrorCode());
    return 2;
  }
  if (!kestrum::SendWordRequest(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1)) {
    Messages().Format("FPGA: Reset() - IOCTL_KRX_SET_CMD_PROC_STATE error=0x%x",
                      vantrel::LastErrorCode());
    return 2;
  }
  Messages().Store("FPGA: Reset() - Success.");
  return 0;
}

// Runs without a connection test: every request then fails and the result is 0.
int LoadFirmware(void) {
  // The file is read before the first request. A missing or unreadable image therefore only drops
  // the load request; both load states and the rearming still follow.
  std::optional<std::vector<uint8_t>> image;
  if (std::optional<std::string> path = FirmwarePath()) image = ReadFirmwareImage(*path);
  kestrum::SendWordRequestIgnoringOutput(krx::IOCTL_KRX_SET_LOAD_STATE, 0);
  int result = 0;
  if (image) {
    result = kestrum::SendRequestIgnoringOutput(krx::IOCTL_KRX_LOAD_FIRMWARE, image->data(),
                                                static_cast<uint32_t>(image->size()))
                 ? 1
                 : 0;
  }
  // Sent after a failed load as well, so that state 0 is not left standing. The outcome of this
  // request does not change the result, which comes from the load request alone.
  kestrum::SendWordRequestIgnoringOutput(krx::IOCTL_KRX_SET_LOAD_STATE, 4);
  image.reset();
  kestrum::RearmDriver();
  return result;
}

// The caller's buffer needs room for 12 characters. A null text still runs the query and returns
// 1; on failure the buffer stays untouched.
int GetVersion(KestrumChar* text) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: Version - Connect was not called.");
    return 0;
  }
  uint8_t record[krx::kDriverStatusSize] = {};
  if (!kestrum::SendRequest(krx::IOCTL_KRX_GET_DRIVER_STATUS, nullptr, 0, record,
                            sizeof record)) {
    Messages().Format("FPGA: GetVersion() - IOCTL_KRX_GET_DRIVER_STATUS error=0x%x",
                      vantrel::LastErrorCode());
    return 0;
  }
  // The longest value, -2147483648, takes 11 characters plus the terminator.
  char digits[12];
  std::snprintf(digits, sizeof digits, "%d",
                static_cast<int32_t>(vantrel::DecodeFixed32(record +
                                                            krx::kDriverStatusVersionOffset)));
  if (text != nullptr) {
    size_t i = 0;
    for (; digits[i] != '\0'; ++i) text[i] = static_cast<char16_t>(digits[i]);
    text[i] = u'\0';
  }
  return 1;
}

// Only the low byte of force counts, so 256 means no force. With force the status query is skipped
// and the request is sent at once. A failed request returns 0 without storing a message of its
// own.
int StartCommandProcessing(int force) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: StartCommandProcessing() - Connect was not called.");
    return 0;
  }
  if ((force & 0xFF) != 0 || !kestrum::IsCmdEnabled()) {
    if (!kestrum::SendWordRequest(krx::IOCTL_KRX_SET_CMD_PROC_STATE, 1)) return 0;
  }
  Messages().Store("FPGA: StartCommandProcessing() - Success.");
  return 1;
}

// Without force, a job that is not paused gets no request, and the call still succeeds.
int ResumeCommandProcessing(int force) {
  if (!kestrum::IsConnected()) {
    Messages().Store("FPGA: AutoResumeCommandProcessing() - Connect was not called.");
    return 0;
  }
  if ((force & 0xFF) != 0 || kestrum::IsPaused()) {
    if (!kestrum::SendRequest(krx::IOCTL_KRX_OP_RESUME, nullptr, 0, nullptr, 0)) return 0;
  }
  Messages().Store("FPGA: AutoResumeCommandProcessing() - Success.");
  return 1;
}

// An already paused job gives 0. After the request the status is asked again, so 1 means the
// driver really reports the pause.
int SuspendJob(void) {
  if (!kestrum::IsConnected() || kestrum::IsPaused()) return 0;
  if (!kestrum::SendRequest(krx::IOCTL_KRX_OP_SUSPEND, nullptr, 0, nullptr, 0)) return 0;
  return kestrum::IsPaused() ? 1 : 0;
}

// A job that is not paused gives 1 without a resume request, though the status is still asked
// twice.
int ResumeJob(void) {
  if (!kestrum::IsConnected()) return 0;
  if (kestrum::IsPaused() &&
      !kestrum::SendRequest(krx::IOCTL_KRX_OP_RESUME, nullptr, 0, nullptr, 0)) {
    return 0;
  }
  return kestrum::IsPaused() ? 0 : 1;
}

int EnableMsgQueue(int enable) {
  if (!kestrum::IsConnected()) return 0;
  return kestrum::SendWordRequest(krx::IOCTL_KRX_ENABLE_MSG_QUEUE, (enable & 0xFF) != 0 ? 1 : 0)
             ? 1
             : 0;
}

// The transfers test this flag between their steps, so setting it from another thread stops a
// running SendData. They do not clear it: later transfers fail with an abort until the caller
// stores 0. The setter keeps the low byte, so 0x100 reads back as 0.
uint8_t GetAbortFlag(void) { return State().abort_flag.load(); }
void SetAbortFlag(int flag) { State().abort_flag.store(static_cast<uint8_t>(flag)); }
uint8_t GetSendingDataFlag(void) { return State().sending_data_flag.load(); }
void SetSendingDataFlag(int flag) { State().sending_data_flag.store(static_cast<uint8_t>(flag)); }

// No length is passed, so the caller must provide enough room. Null is accepted and also returns
// 1.
int GetMessageLog(KestrumChar* text) {
  if (text != nullptr) Messages().CopyTo(text);
  return 1;
}

int GetThreadMessageLog(KestrumChar* text) {
  if (text != nullptr) Messages().CopyThreadsTo(text);
  return 1;
}

int nTelvor = 0;

int fnTelvor(void) { return 42; }

// Defined out of line, as is the assignment, so that the library carries symbols for both;
// LinkExportsTest looks them up by their mangled names.
CTelvor::CTelvor() {}

CTelvor& CTelvor::operator=(const CTelvor&) { return *this; }
