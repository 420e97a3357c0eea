/*
 * Drives one serial port through a platform handle and keeps a record of the settings wanted for
 * it. Open takes the handle and pushes the record to the device through the same setters that
 * callers use. A setter changes the device first and the record only on success, so the record
 * survives a refused value, and a Close too, ready for the next Open. Reads and writes with their
 * own time-out wrap the plain ones between two SetTimeouts calls.
 */
#include "engine/libraries/serial_device.h"

#include <algorithm>
#include <cstring>

namespace vantrel {
namespace {

// Indexed by SerialError, so the order must follow the enum: code 6 gives "read error".
constexpr const char* kErrorTexts[] = {
    "no error",    "unknown error", "open error",    "close error",
    "flush error", "get/set settings error", "read error", "write error",
    "select error", "timeout error", "ioctl error",  "port closed error",
};

constexpr uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200};
constexpr uint8_t kDataBits[] = {5, 6, 7, 8};
constexpr uint8_t kStopBits[] = {0, 2};  // the platform's one and two stop bits

}  // namespace

const char* SerialErrorText(uint32_t code) {
  return code < sizeof kErrorTexts / sizeof kErrorTexts[0] ? kErrorTexts[code] : nullptr;
}

void SerialDevice::SetPortName(std::string_view name) {
  // port_name_ has one byte more than kMaxPortName, which leaves room for the terminator: 40 bytes
  // are cut to 30 and the NUL goes to index 30.
  size_t length = std::min(name.size(), kMaxPortName);
  const void* nul = std::memchr(name.data(), '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - name.data());
  std::memcpy(port_name_, name.data(), length);
  port_name_[length] = '\0';
}

uint32_t SerialDevice::Open() {
  if (port_name_[0] == '\0') return kSerialUnknownError;
  device_.handle = SerialPort::Open(port_name_);
  if (device_.handle == nullptr) return kSerialOpenError;
  // Set before Flush and the setters below, since each of them returns port closed while open_ is
  // 0.
  open_ = 1;
  Flush();
  if (!device_.handle->GetLineState(&device_.opened_line_state) ||
      !device_.handle->GetTimeouts(&device_.opened_timeouts)) {
    return kSerialUnknownError;
  }
  SetTimeouts(device_.read_timeout, device_.write_timeout);
  SetQueueSizes(device_.receive_queue, device_.transmit_queue);
  SetBaud(baud_index_);
  SetDataBits(data_bits_index_);
  SetParity(parity_);
  SetStopBits(stop_bits_index_);
  SetFlowControl(flow_control_);
  return kSerialNoError;
}

uint32_t SerialDevice::Read(void* buffer, size_t count, size_t* got,
                            const std::atomic<bool>* cancel) {
  *got = 0;
  if (!is_open()) return kSerialPortClosedError;
  return device_.handle->Read(buffer, count, got, cancel) ? kSerialNoError : kSerialReadError;
}

uint32_t SerialDevice::Read(void* buffer, size_t count, size_t* got, uint32_t timeout,
                            const std::atomic<bool>* cancel) {
  *got = 0;
  if (!is_open()) return kSerialPortClosedError;
  // Saved first because SetTimeouts overwrites the recorded value when it succeeds.
  const uint32_t previous = device_.read_timeout;
  if (SetTimeouts(timeout, device_.write_timeout) != kSerialNoError) return kSerialUnknownError;
  uint32_t result = Read(buffer, count, got, cancel);
  // Runs after a failed read too, and the read's own result is what the caller gets.
  SetTimeouts(previous, device_.write_timeout);
  return result;
}

uint32_t SerialDevice::Write(const void* data, size_t count, size_t* written,
                             const std::atomic<bool>* cancel) {
  *written = 0;
  if (!is_open()) return kSerialPortClosedError;
  return device_.handle->Write(data, count, written, cancel) ? kSerialNoError : kSerialWriteError;
}

uint32_t SerialDevice::Write(const void* data, size_t count, size_t* written, uint32_t timeout,
                             const std::atomic<bool>* cancel) {
  *written = 0;
  if (!is_open()) return kSerialPortClosedError;
  const uint32_t previous = device_.write_timeout;
  if (SetTimeouts(device_.read_timeout, timeout) != kSerialNoError) return kSerialUnknownError;
  uint32_t result = Write(data, count, written, cancel);
  SetTimeouts(device_.read_timeout, previous);
  return result;
}

uint32_t SerialDevice::SetTimeouts(uint32_t read, uint32_t write) {
  if (!is_open()) return kSerialPortClosedError;
  SerialTimeouts timeouts;
  if (!device_.handle->GetTimeouts(&timeouts)) return kSerialUnknownError;
  // With the interval and both multipliers at zero only the constants count, so the limit does not
  // grow with the byte count: at 500 ms, 1 byte and 1000 bytes get the same wait.
  timeouts.read_interval = 0;
  timeouts.read_multiplier = 0;
  timeouts.write_multiplier = 0;
  timeouts.read_constant = read;
  timeouts.write_constant = write;
  if (!device_.handle->SetTimeouts(timeouts)) return kSerialUnknownError;
  device_.read_timeout = read;
  device_.write_timeout = write;
  return kSerialNoError;
}

uint32_t SerialDevice::SetQueueSizes(uint32_t receive, uint32_t transmit) {
  if (!is_open()) return kSerialPortClosedError;
  if (!device_.handle->SetQueueSizes(receive, transmit)) return kSerialUnknownError;
  device_.receive_queue = receive;
  device_.transmit_queue = transmit;
  return kSerialNoError;
}

template <typename Change>
uint32_t SerialDevice::ChangeLineState(Change change) {
  if (!is_open()) return kSerialPortClosedError;
  SerialLineState state;
  if (!device_.handle->GetLineState(&state)) return kSerialUnknownError;
  // Starting from the state just read keeps the fields that change does not touch.
  change(state);
  if (!device_.handle->SetLineState(state)) return kSerialUnknownError;
  return kSerialNoError;
}

uint32_t SerialDevice::SetBaud(uint32_t index) {
  if (!is_open()) return kSerialPortClosedError;
  // Checked before the lambda indexes the table: 4 is the last valid index, for 115200.
  if (index >= sizeof kBaudRates / sizeof kBaudRates[0]) return kSerialUnknownError;
  uint32_t result = ChangeLineState([&](SerialLineState& s) { s.baud_rate = kBaudRates[index]; });
  if (result == kSerialNoError) baud_index_ = index;
  return result;
}

uint32_t SerialDevice::SetDataBits(uint32_t index) {
  if (!is_open()) return kSerialPortClosedError;
  if (index >= sizeof kDataBits) return kSerialUnknownError;
  uint32_t result = ChangeLineState([&](SerialLineState& s) { s.data_bits = kDataBits[index]; });
  if (result == kSerialNoError) data_bits_index_ = index;
  return result;
}

uint32_t SerialDevice::SetParity(uint32_t value) {
  if (!is_open()) return kSerialPortClosedError;
  if (value > 2) return kSerialUnknownError;
  uint32_t result =
      ChangeLineState([&](SerialLineState& s) { s.parity = static_cast<uint8_t>(value); });
  if (result == kSerialNoError) parity_ = value;
  return result;
}

uint32_t SerialDevice::SetStopBits(uint32_t value) {
  if (!is_open()) return kSerialPortClosedError;
  if (value >= sizeof kStopBits) return kSerialUnknownError;
  // The table skips 1: value 1 writes 2 to the device, while the record keeps the 1.
  uint32_t result = ChangeLineState([&](SerialLineState& s) { s.stop_bits = kStopBits[value]; });
  if (result == kSerialNoError) stop_bits_index_ = value;
  return result;
}

uint32_t SerialDevice::SetFlowControl(uint32_t value) {
  if (!is_open()) return kSerialPortClosedError;
  if (value > 2) return kSerialUnknownError;
  uint32_t result = ChangeLineState([&](SerialLineState& s) {
    constexpr uint32_t kXonXoff = kSerialOutXonXoff | kSerialInXonXoff;
    // Clears both kinds of flow control before setting one, so going from 2 to 1 leaves no
    // XON/XOFF bit behind; value 0 stops here, with the RTS control field zero as well.
    s.flags &= ~(kSerialCtsFlow | kXonXoff | kSerialRtsControlMask);
    if (value == 1) s.flags |= kSerialCtsFlow | kSerialRtsHandshake;
    if (value == 2) s.flags |= kXonXoff;
  });
  if (result == kSerialNoError) flow_control_ = value;
  return result;
}

uint32_t SerialDevice::Flush() {
  if (!is_open()) return kSerialPortClosedError;
  // The order matters: purging first would discard output still waiting to be sent. When the wait
  // fails, the purge is skipped.
  if (!device_.handle->FlushBuffers() || !device_.handle->Purge()) return kSerialFlushError;
  return kSerialNoError;
}

uint32_t SerialDevice::Close() {
  if (!is_open()) return kSerialPortClosedError;
  if (!device_.handle->Close()) return kSerialCloseError;
  // Reached only once the platform has closed the port; on failure the handle stays, so Close can
  // be tried again.
  device_.handle.reset();
  open_ = 0;
  return kSerialNoError;
}

}  // namespace vantrel
