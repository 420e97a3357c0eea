// The serial-device layer under the script's ComPort objects: one port with its line settings and
// time-outs, over the platform's serial devices (platform/serial_port.h). Every operation returns
// one of the error codes below; the script sees the code's text.
#ifndef VANTREL_ENGINE_LIBRARIES_SERIAL_DEVICE_H_
#define VANTREL_ENGINE_LIBRARIES_SERIAL_DEVICE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/serial_port.h"

namespace vantrel {

enum SerialError : uint32_t {
  kSerialNoError = 0,
  kSerialUnknownError = 1,  // a line state or time-out not read or set, a bad value, no name
  kSerialOpenError = 2,
  kSerialCloseError = 3,
  kSerialFlushError = 4,
  kSerialSettingsError = 5,  // codes 5, 8, 9 and 10 have texts but no use
  kSerialReadError = 6,
  kSerialWriteError = 7,
  kSerialSelectError = 8,
  kSerialTimeoutError = 9,
  kSerialIoctlError = 10,
  kSerialPortClosedError = 11,  // every operation but Open on a device that is not open
};

// The text of a code ("no error", "open error", ...), or null for codes 12 and above.
const char* SerialErrorText(uint32_t code);

// What the platform handed back when the device was opened, and what is asked of it.
struct SerialDeviceBlock {
  std::unique_ptr<SerialPort> handle;
  SerialLineState opened_line_state;
  SerialTimeouts opened_timeouts;
  uint32_t read_timeout = 500;  // milliseconds
  uint32_t write_timeout = 500;
  uint32_t receive_queue = 1024;  // bytes
  uint32_t transmit_queue = 1024;
};

class SerialDevice {
 public:
  static constexpr size_t kMaxPortName = 30;

  SerialDevice() = default;
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Replaces the port name ("COM1" until then) with the first kMaxPortName bytes of name, up to
  // a NUL.
  void SetPortName(std::string_view name);

  // Opens the device and applies the record: flush, time-outs, queue sizes, then baud rate, data
  // bits, parity, stop bits and flow control (those results are not checked). A device that
  // opened but whose line state or time-outs could not be read stays open and gives 1.
  uint32_t Open();

  // One read of up to count bytes within the read time-out (or, in the second form, within
  // timeout ms, the previous time-out restored afterwards); *got gets the bytes read. A wait
  // ends early, with what has arrived, once *cancel is set (cancel may be null).
  uint32_t Read(void* buffer, size_t count, size_t* got, const std::atomic<bool>* cancel);
  uint32_t Read(void* buffer, size_t count, size_t* got, uint32_t timeout,
                const std::atomic<bool>* cancel);

  // One write of count bytes within the write time-out, or within timeout ms as for Read.
  uint32_t Write(const void* data, size_t count, size_t* written,
                 const std::atomic<bool>* cancel);
  uint32_t Write(const void* data, size_t count, size_t* written, uint32_t timeout,
                 const std::atomic<bool>* cancel);

  uint32_t SetTimeouts(uint32_t read, uint32_t write);
  uint32_t SetQueueSizes(uint32_t receive, uint32_t transmit);

  // Each setter reads the device's line state, changes its own field, writes the state back and
  // only then records the value. index: baud 0-4 (9600 .. 115200), data bits 0-3 (5 .. 8 bits);
  // parity 0 none, 1 odd, 2 even; stop bits 0 one, 1 two; flow control 0 none, 1 hardware
  // (CTS and RTS handshake), 2 XON/XOFF.
  uint32_t SetBaud(uint32_t index);
  uint32_t SetDataBits(uint32_t index);
  uint32_t SetParity(uint32_t value);
  uint32_t SetStopBits(uint32_t value);
  uint32_t SetFlowControl(uint32_t value);

  // Waits for the transmit queue to empty, then drops both queues.
  uint32_t Flush();

  // A failed close leaves the device marked open.
  uint32_t Close();

  bool is_open() const { return open_ != 0; }
  const char* port_name() const { return port_name_; }
  uint32_t baud_index() const { return baud_index_; }
  uint32_t data_bits_index() const { return data_bits_index_; }
  uint32_t stop_bits_index() const { return stop_bits_index_; }
  uint32_t flow_control() const { return flow_control_; }
  uint32_t parity() const { return parity_; }
  uint32_t read_timeout() const { return device_.read_timeout; }
  uint32_t write_timeout() const { return device_.write_timeout; }

 private:
  // Reads the line state, lets change edit it, writes it back.
  template <typename Change>
  uint32_t ChangeLineState(Change change);

  char port_name_[kMaxPortName + 1] = "COM1";
  SerialDeviceBlock device_;
  uint32_t baud_index_ = 4;
  uint32_t data_bits_index_ = 3;
  uint32_t stop_bits_index_ = 0;
  uint32_t flow_control_ = 0;
  uint32_t parity_ = 0;
  uint32_t open_ = 0;
};

}  // namespace vantrel

#endif  // VANTREL_ENGINE_LIBRARIES_SERIAL_DEVICE_H_
