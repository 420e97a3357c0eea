/*
 * Takes Device::Open through an unknown name, a character device and a driver library that cannot
 * load, checking the last-error code each time. Open asks for its settings on each call, so a test
 * can switch the target between two opens.
 */
#include "platform/device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/last_error.h"

namespace vantrel {
namespace {

TEST(DeviceTest, AnUnknownNameIsNotFound) {
  EXPECT_EQ(Device::Open("KRX2:"), nullptr);
  EXPECT_EQ(LastErrorCode(), 2u);
}

TEST(DeviceTest, TheSettingPointsKrx1AtACharacterDevice) {
  ::setenv("VANTREL_KRX1_DEVICE", "/dev/null", 1);
  std::unique_ptr<Device> device = Device::Open("KRX1:");
  ASSERT_NE(device, nullptr);
  uint32_t written = 0;
  EXPECT_TRUE(device->Write("abcd", 4, &written));
  EXPECT_EQ(written, 4u);
  uint8_t out[4];
  // The null device takes no such request, so the errno of ioctl becomes the last-error code.
  EXPECT_FALSE(device->Control(0x00152010, nullptr, 0, out, sizeof out, nullptr));
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOTTY));

  ::setenv("VANTREL_KRX1_DEVICE", "/nonexistent/krx1", 1);
  // A non-empty device path is final: when it cannot be opened, Open returns null without trying
  // the driver library.
  EXPECT_EQ(Device::Open("KRX1:"), nullptr);
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOENT));
  ::unsetenv("VANTREL_KRX1_DEVICE");
}

TEST(DeviceTest, AMissingDriverLibraryIsNamedOnTheDebugConsole) {
  std::string console = "/tmp/vantrel-device-test." + std::to_string(::getpid());
  std::remove(console.c_str());
  ::setenv("VANTREL_DEBUG_CONSOLE", console.c_str(), 1);
  ::setenv("VANTREL_KRX1_DRIVER_LIBRARY", "/nonexistent/libkrxsim.so", 1);
  // Needs KRX1_DEVICE unset, since a device path is taken before any library is loaded.
  EXPECT_EQ(Device::Open("KRX1:"), nullptr);
  EXPECT_EQ(LastErrorCode(), 2u);
  ::unsetenv("VANTREL_KRX1_DRIVER_LIBRARY");
  ::unsetenv("VANTREL_DEBUG_CONSOLE");
  std::ifstream file(console);
  std::stringstream text;
  text << file.rdbuf();
  // The expected text stops before the dlerror message, whose wording belongs to the loader.
  EXPECT_THAT(text.str(), testing::HasSubstr("KRX1: cannot load its driver library "
                                             "/nonexistent/libkrxsim.so (set "
                                             "VANTREL_KRX1_DRIVER_LIBRARY to its path): "));
  std::remove(console.c_str());
}

}  // namespace
}  // namespace vantrel
