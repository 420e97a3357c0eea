// The entry point through which the platform device layer opens "KRX1:" on the simulated driver.
#include <exception>

#include "driver/simulated_driver.h"
#include "platform/device_driver.h"

namespace krxsim {
namespace {

SimulatedDriver* DriverOf(void* context) { return static_cast<SimulatedDriver*>(context); }

constexpr uint32_t kErrorNotReady = 21;

// The driver comes up on the first open; if it cannot (no shared memory for its pool), the
// device is not ready.
uint32_t OpenDevice(void** context) {
  try {
    SimulatedDriver& driver = SimulatedDriver::Instance();
    uint32_t error = driver.Open();
    if (error == 0) *context = &driver;
    return error;
  } catch (const std::exception&) {
    return kErrorNotReady;
  }
}

void CloseDevice(void* context) { DriverOf(context)->Close(); }

uint32_t ControlDevice(void* context, uint32_t code, const void* in, uint32_t in_length,
                       void* out, uint32_t out_length, uint32_t* returned) {
  return DriverOf(context)->Control(code, in, in_length, out, out_length, returned);
}

uint32_t WriteDevice(void* context, const void* data, uint32_t length, uint32_t* written) {
  return DriverOf(context)->Write(data, length, written);
}

constexpr VantrelDeviceDriver kDeviceTable = {OpenDevice, CloseDevice, ControlDevice,
                                              WriteDevice};

}  // namespace
}  // namespace krxsim

extern "C" KRXSIM_API const VantrelDeviceDriver* KrxSimDeviceDriver(void) {
  return &krxsim::kDeviceTable;
}
