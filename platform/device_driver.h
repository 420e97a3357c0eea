// The table an in-process device driver exports, so that a driver built as its own shared
// library (one instance per process) can stand behind a device name. The device layer finds
// the library by its file name and the table by its entry point (device.cc lists both).
//
// Every function returns 0 on success or the error code that becomes the caller's last-error
// code. The functions may be called from several threads at once.
#ifndef VANTREL_PLATFORM_DEVICE_DRIVER_H_
#define VANTREL_PLATFORM_DEVICE_DRIVER_H_

#include <stdint.h>

extern "C" {

struct VantrelDeviceDriver {
  // Opens one handle; *context is handed back to the other functions.
  uint32_t (*open)(void** context);
  void (*close)(void* context);
  // A control request: in holds in_length bytes, out has room for out_length bytes (either may
  // be null with length 0). *returned gets the number of bytes written to out.
  uint32_t (*control)(void* context, uint32_t code, const void* in, uint32_t in_length,
                      void* out, uint32_t out_length, uint32_t* returned);
  // A write: what data holds and what length counts are the driver's own convention.
  uint32_t (*write)(void* context, const void* data, uint32_t length, uint32_t* written);
};

// The entry point's type: returns the driver's table, which lives as long as the library.
typedef const VantrelDeviceDriver* (*VantrelDeviceDriverEntry)(void);

}  // extern "C"

#endif  // VANTREL_PLATFORM_DEVICE_DRIVER_H_
