// The entry point through which the platform device layer opens "KRX1:" on the simulated driver.
#include <exception>
#include <memory>

#include "driver/simulated_driver.h"
#include "driver/virtual_scan_head.h"
#include "platform/device_driver.h"

namespace krxsim {
namespace {

SimulatedDriver* DriverOf(void* context) { return static_cast<SimulatedDriver*>(context); }

constexpr uint32_t kErrorNotReady = 21;

// A process that only uses the device link meets a device that does what the hardware does:
// unless the process has set the driver up itself (a host that installs a head of its own, a
// test that reads the recorder), the virtual scan head executes what the device receives,
// answers a wait for an event with event 16 and keeps neither the bytes nor the moves.
void UseScanHeadUnlessChosen(SimulatedDriver& driver) {
  if (driver.ConsumerChosen()) return;
  HeadSettings settings = HeadSettingsFromEnvironment();
  settings.keep_moves = false;
  driver.InstallConsumer(std::make_shared<VirtualScanHead>(DriverPeripherals(), settings));
}

// The driver comes up on the first open; if it cannot (no shared memory for its pool), the
// device is not ready.
uint32_t OpenDevice(void** context) {
  try {
    SimulatedDriver& driver = SimulatedDriver::Instance();
    uint32_t error = driver.Open();
    if (error == 0) {
      *context = &driver;
      UseScanHeadUnlessChosen(driver);
    }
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
