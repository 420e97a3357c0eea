// Serial devices, as the controller's communications functions give them: open by port name,
// line state, time-outs, queue sizes, read, write, flush, purge and close. Here a port is a Linux
// terminal device driven through termios, always in raw mode (no line editing, no echo, no
// translation of bytes).
//
// Port names: "COMn" (n 1 to 255, any case, an optional trailing ':') is the only form a script can
// open. The setting SERIAL_COMn names the device of one port; otherwise the setting
// SERIAL_DEVICE_PATTERN (default "/dev/ttyS{index}") gives it, with "{index}" replaced by n - 1
// and "{n}" by n. Any other name opens nothing, so a script cannot reach arbitrary files.
//
// A failed call sets the last-error code (platform/last_error.h). One thread uses a port at a time.
#ifndef VANTREL_PLATFORM_SERIAL_PORT_H_
#define VANTREL_PLATFORM_SERIAL_PORT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The line state. flags uses the controller's bit positions; the ones below are acted on, the
// others are kept as given.
struct SerialLineState {
  uint32_t baud_rate = 115200;  // 9600, 19200, 38400, 57600 or 115200 (others are refused)
  uint8_t data_bits = 8;        // 5 to 8
  uint8_t parity = 0;           // 0 none, 1 odd, 2 even
  uint8_t stop_bits = 0;        // 0 one stop bit, 2 two stop bits (1, one and a half, is refused)
  uint32_t flags = 0;
};

inline constexpr uint32_t kSerialCtsFlow = 0x4;         // outgoing CTS flow control
inline constexpr uint32_t kSerialOutXonXoff = 0x100;    // outgoing XON/XOFF
inline constexpr uint32_t kSerialInXonXoff = 0x200;     // incoming XON/XOFF
inline constexpr uint32_t kSerialRtsControlMask = 0x3000;
inline constexpr uint32_t kSerialRtsHandshake = 0x2000;

// Time-outs in milliseconds, as the controller counts them. A read waits at most
// read_multiplier x count + read_constant in total and at most read_interval between two bytes
// (0: no limit of that kind); with all three 0 it waits until count bytes have arrived. A write
// waits at most write_multiplier x count + write_constant (both 0: no limit). A read or write
// that runs out of time succeeds with the bytes moved so far.
struct SerialTimeouts {
  uint32_t read_interval = 0;
  uint32_t read_multiplier = 0;
  uint32_t read_constant = 0;
  uint32_t write_multiplier = 0;
  uint32_t write_constant = 0;
};

// The Linux device path of a controller port name, or nothing when the name is not "COMn".
std::optional<std::string> SerialDevicePath(std::string_view port_name);

class SerialPort {
 public:
  // Opens an existing device for reading and writing and puts it in raw mode; null (last error
  // set) when the name maps to no device, the device cannot be opened, is no terminal, or is
  // already open through another SerialPort (of any process).
  static std::unique_ptr<SerialPort> Open(std::string_view port_name);

  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  bool GetLineState(SerialLineState* state);
  bool SetLineState(const SerialLineState& state);

  bool GetTimeouts(SerialTimeouts* timeouts);
  bool SetTimeouts(const SerialTimeouts& timeouts);

  // The receive and transmit queue sizes the caller asks for. Linux terminals have fixed kernel
  // queues, so sizes are only checked (both must be at least 1) and kept.
  bool SetQueueSizes(uint32_t receive, uint32_t transmit);

  // Reads up to count bytes into buffer within the time-outs; *got gets the number read. When
  // cancel is given and becomes true, the wait ends early, successfully, with what has arrived.
  bool Read(void* buffer, size_t count, size_t* got,
            const std::atomic<bool>* cancel = nullptr);

  // Writes count bytes within the time-outs; *written gets the number written. cancel as in Read.
  bool Write(const void* data, size_t count, size_t* written,
             const std::atomic<bool>* cancel = nullptr);

  // Waits until every written byte has left the transmit queue.
  bool FlushBuffers();

  // Drops both queues: bytes received but not read and bytes written but not sent.
  bool Purge();

  // Closes the device. The descriptor is released whether or not the close succeeds, so a second
  // Close is a success that does nothing, and every other call on a closed port fails.
  bool Close();

 private:
  explicit SerialPort(int fd, uint32_t flags);

  int fd_;
  uint32_t flags_;  // the flag word last set, for the bits termios does not hold
  SerialTimeouts timeouts_;
  uint32_t receive_queue_ = 4096;
  uint32_t transmit_queue_ = 4096;
};

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_SERIAL_PORT_H_
