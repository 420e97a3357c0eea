// Stream devices: open by name, synchronous control requests and writes, as the controller's
// device manager gives them. A failed call sets the last-error code (platform/last_error.h).
//
// "KRX1:" is the marking-hardware driver. By default it is the simulated driver, an in-process
// driver library (libkrxsim.so); the setting KRX1_DEVICE may name a Linux character device
// instead. On a character device a control request is one ioctl(fd, code, &DeviceControlBlock)
// and a write is write(fd, data, length).
#ifndef VANTREL_PLATFORM_DEVICE_H_
#define VANTREL_PLATFORM_DEVICE_H_

#include <cstdint>
#include <memory>
#include <string_view>

namespace vantrel {

// The argument of a control request on a character device.
struct DeviceControlBlock {
  uint64_t in;  // address of the input bytes
  uint32_t in_length;
  uint32_t out_length;
  uint64_t out;  // address of the output buffer
  uint32_t returned;  // set by the driver: bytes written to out
  uint32_t reserved;
};
static_assert(sizeof(DeviceControlBlock) == 32);

class Device {
 public:
  // Opens the named device for reading and writing; null (last error set) when it cannot.
  static std::unique_ptr<Device> Open(std::string_view name);

  virtual ~Device() = default;

  // Sends a control request. in must hold in_length bytes and out must have room for out_length
  // bytes. returned (may be null) gets the number of output bytes. False on failure.
  virtual bool Control(uint32_t code, const void* in, uint32_t in_length, void* out,
                       uint32_t out_length, uint32_t* returned) = 0;

  // Writes to the device. How many bytes of data the driver reads is the driver's convention
  // (the marking driver reads a 4-byte segment offset and takes length as a byte count).
  virtual bool Write(const void* data, uint32_t length, uint32_t* written) = 0;
};

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_DEVICE_H_
