// The device behind "KRX1:" as a run needs it: connected, reset, its message queue on, and the
// reason in words when it is not.
#ifndef VANTREL_RUNNER_DEVICE_LINK_H_
#define VANTREL_RUNNER_DEVICE_LINK_H_

#include <string>

namespace vantrel::runner {

// The Linux character device that VANTREL_KRX1_DEVICE names; empty: the simulated driver.
std::string RealDevice();

// Connects the link, resets the device and turns the link's message queue on; false with *error
// set ("cannot connect to the device: ...", "cannot reset the device: ...").
bool ConnectDevice(std::string* error);

}  // namespace vantrel::runner

#endif  // VANTREL_RUNNER_DEVICE_LINK_H_
