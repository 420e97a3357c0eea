#include "platform/device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/debug_console.h"
#include "platform/device_driver.h"
#include "platform/last_error.h"
#include "platform/settings.h"

namespace vantrel {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;

// Device names the system knows, each with the setting that may point it at a character device
// and the in-process driver that stands behind it otherwise.
// The driver library is found at run time, never as a link dependency: by the setting when it is
// set, else by its file name along the caller's library search path (the run path of the library
// that holds this code, then the system's).
struct KnownDevice {
  std::string_view name;
  std::string_view device_setting;
  std::string_view driver_library_setting;
  const char* driver_library;
  const char* driver_entry;
};
constexpr KnownDevice kKnownDevices[] = {
    {"KRX1:", "KRX1_DEVICE", "KRX1_DRIVER_LIBRARY", "libkrxsim.so", "KrxSimDeviceDriver"},
};

class CharacterDevice final : public Device {
 public:
  explicit CharacterDevice(int fd) : fd_(fd) {}
  ~CharacterDevice() override { ::close(fd_); }

  bool Control(uint32_t code, const void* in, uint32_t in_length, void* out,
               uint32_t out_length, uint32_t* returned) override {
    DeviceControlBlock block{};
    block.in = reinterpret_cast<uintptr_t>(in);
    block.in_length = in_length;
    block.out = reinterpret_cast<uintptr_t>(out);
    block.out_length = out_length;
    if (::ioctl(fd_, code, &block) < 0) {
      SetLastErrorCode(static_cast<uint32_t>(errno));
      return false;
    }
    if (returned != nullptr) *returned = block.returned;
    return true;
  }

  bool Write(const void* data, uint32_t length, uint32_t* written) override {
    ssize_t result = ::write(fd_, data, length);
    if (result < 0) {
      SetLastErrorCode(static_cast<uint32_t>(errno));
      return false;
    }
    if (written != nullptr) *written = static_cast<uint32_t>(result);
    return true;
  }

 private:
  int fd_;
};

class InProcessDevice final : public Device {
 public:
  InProcessDevice(const VantrelDeviceDriver* driver, void* context)
      : driver_(driver), context_(context) {}
  ~InProcessDevice() override { driver_->close(context_); }

  bool Control(uint32_t code, const void* in, uint32_t in_length, void* out,
               uint32_t out_length, uint32_t* returned) override {
    uint32_t count = 0;
    uint32_t error = driver_->control(context_, code, in, in_length, out, out_length, &count);
    if (error != 0) {
      SetLastErrorCode(error);
      return false;
    }
    if (returned != nullptr) *returned = count;
    return true;
  }

  bool Write(const void* data, uint32_t length, uint32_t* written) override {
    uint32_t count = 0;
    uint32_t error = driver_->write(context_, data, length, &count);
    if (error != 0) {
      SetLastErrorCode(error);
      return false;
    }
    if (written != nullptr) *written = count;
    return true;
  }

 private:
  const VantrelDeviceDriver* driver_;
  void* context_;
};

std::unique_ptr<Device> OpenCharacterDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorCode(static_cast<uint32_t>(errno));
    return nullptr;
  }
  return std::make_unique<CharacterDevice>(fd);
}

// Says on the debug console why the device cannot open: a missing simulator is a set-up fault
// that the caller's error code alone does not explain.
void ReportMissingDriver(const KnownDevice& known, const std::string& library, const char* why) {
  std::string text = std::string(known.name) + " cannot load its driver library " + library +
                     " (set VANTREL_" + std::string(known.driver_library_setting) +
                     " to its path): " + (why != nullptr ? why : "unknown reason");
  DebugConsoleWrite(text);
  SetLastErrorCode(kErrorFileNotFound);
}

// The library stays loaded for the life of the process: the driver is one instance per process
// and its handles may outlive any one caller.
std::unique_ptr<Device> OpenInProcessDevice(const KnownDevice& known) {
  std::string library_name = GetSetting(known.driver_library_setting, known.driver_library);
  void* library = ::dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    ReportMissingDriver(known, library_name, ::dlerror());
    return nullptr;
  }
  auto entry = reinterpret_cast<VantrelDeviceDriverEntry>(::dlsym(library, known.driver_entry));
  const VantrelDeviceDriver* driver = entry != nullptr ? entry() : nullptr;
  if (driver == nullptr) {
    ReportMissingDriver(known, library_name, "no driver entry point in the library");
    return nullptr;
  }
  void* context = nullptr;
  uint32_t error = driver->open(&context);
  if (error != 0) {
    SetLastErrorCode(error);
    return nullptr;
  }
  return std::make_unique<InProcessDevice>(driver, context);
}

}  // namespace

std::unique_ptr<Device> Device::Open(std::string_view name) {
  for (const KnownDevice& known : kKnownDevices) {
    if (known.name != name) continue;
    std::string path = GetSetting(known.device_setting, "");
    if (!path.empty()) return OpenCharacterDevice(path);
    return OpenInProcessDevice(known);
  }
  SetLastErrorCode(kErrorFileNotFound);
  return nullptr;
}

}  // namespace vantrel
