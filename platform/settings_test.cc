/*
 * Sets variables in its own process and reads them back, with fallbacks that differ from the
 * stored values so that the two cannot be confused.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel {
namespace {

TEST(SettingsTest, ReadsPrefixedVariablesWithFallback) {
  setenv("VANTREL_TEST_TEXT", "value", 1);
  setenv("VANTREL_TEST_EMPTY", "", 1);
  unsetenv("VANTREL_TEST_UNSET");
  EXPECT_EQ(GetSetting("TEST_TEXT", "x"), "value");
  EXPECT_EQ(GetSetting("TEST_EMPTY", "x"), "x");
  EXPECT_EQ(GetSetting("TEST_UNSET", "x"), "x");
}

TEST(SettingsTest, IntegerSettings) {
  // The rows expecting 5 take the fallback: trailing letters, empty text and a number beyond 64
  // bits.
  const struct {
    const char* text;
    int64_t expected;
  } cases[] = {{"42", 42}, {"0x100", 256}, {"-7", -7}, {"12abc", 5}, {"", 5}, {"99999999999999999999", 5}};
  for (const auto& c : cases) {
    setenv("VANTREL_TEST_NUMBER", c.text, 1);
    EXPECT_EQ(GetIntegerSetting("TEST_NUMBER", 5), c.expected) << c.text;
  }
  unsetenv("VANTREL_TEST_NUMBER");
}

}  // namespace
}  // namespace vantrel
