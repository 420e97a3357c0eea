#include "platform/device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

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
  EXPECT_FALSE(device->Control(0x00152010, nullptr, 0, out, sizeof out, nullptr));
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOTTY));

  ::setenv("VANTREL_KRX1_DEVICE", "/nonexistent/krx1", 1);
  EXPECT_EQ(Device::Open("KRX1:"), nullptr);
  EXPECT_EQ(LastErrorCode(), static_cast<uint32_t>(ENOENT));
  ::unsetenv("VANTREL_KRX1_DEVICE");
}

}  // namespace
}  // namespace vantrel
