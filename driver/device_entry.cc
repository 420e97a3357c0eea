// The entry point through which the platform device layer opens "KRX1:" on the simulated driver.
#include "driver/simulated_driver.h"
#include "platform/device_driver.h"

namespace krxsim {
namespace {

SimulatedDriver* DriverOf(void* context) { return static_cast<SimulatedDriver*>(context); }

uint32_t OpenDevice(void** context) {
  SimulatedDriver& driver = SimulatedDriver::Instance();
  uint32_t error = driver.Open();
  if (error == 0) *context = &driver;
  return error;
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
