/*
 * Checks that console lines reach the configured file unchanged, by writing two and reading them
 * back.
 */
#include "platform/debug_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel {
namespace {

TEST(DebugConsoleTest, LinesGoToTheFileTheSettingNames) {
  std::string path = "/tmp/vantrel-debug-console-test." + std::to_string(::getpid());
  // The console opens its file with O_APPEND, so a leftover file would put its old lines before
  // these.
  std::remove(path.c_str());
  ::setenv("VANTREL_DEBUG_CONSOLE", path.c_str(), 1);
  DebugConsoleWrite("\r FPGA: first");
  DebugConsoleWrite("second");
  ::unsetenv("VANTREL_DEBUG_CONSOLE");
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "\r FPGA: first\nsecond\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vantrel
