/*
 * Tests the registry lookup twice over: against a sample text in memory through a table of cases,
 * and through a real file named by the environment setting. Both use the same sample, so the
 * second test only has to show that the file is found, read and read again.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vantrel {
namespace {

// Mixes CRLF and LF line ends, and holds the same value name under both roots. "Broken" lacks its
// closing quote and "Blob" is neither string nor dword.
constexpr char kFile[] =
    "; the controller's registry\r\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\FPGA]\r\n"
    "\"FPGAFile\"=\"/opt/fw/a \\\"b\\\"\\\\c.bin\"\r\n"
    "\"Index\"=dword:0000001f\r\n"
    "\"Blob\"=hex:01,02\r\n"
    "\"Broken\"=\"no end\r\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Other]\n"
    "\"Name\"=\"other\"\n"
    "[HKEY_CURRENT_USER\\Drivers\\BuiltIn\\FPGA]\n"
    "\"FPGAFile\"=\"user\"\n";

// A case without a type expects no value at all. "Name" exists only under another key, and a
// parent key does not find the values of its subkeys. The dword 0000001f is 1 * 16 + 15 = 31.
TEST(RegistryTest, FindsValuesByKeyAndNameWithoutRegardToCase) {
  struct Case {
    RegistryRoot root;
    const char* key;
    const char* name;
    std::optional<RegistryValue::Type> type;
    std::string text;
    uint32_t number;
  };
  using Type = RegistryValue::Type;
  const Case cases[] = {
      {RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "FPGAFile", Type::kString,
       "/opt/fw/a \"b\"\\c.bin", 0},
      {RegistryRoot::kLocalMachine, "drivers\\builtin\\fpga", "fpgafile", Type::kString,
       "/opt/fw/a \"b\"\\c.bin", 0},
      {RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Index", Type::kDword, "", 31},
      {RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Blob", Type::kOther, "", 0},
      {RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Broken", Type::kOther, "", 0},
      {RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Name", std::nullopt, "", 0},
      {RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn", "FPGAFile", std::nullopt, "", 0},
      {RegistryRoot::kCurrentUser, "\\Drivers\\BuiltIn\\FPGA", "FPGAFile", Type::kString, "user",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.name);
    std::optional<RegistryValue> value = FindRegistryValue(kFile, c.root, c.key, c.name);
    // Fatal on mismatch, so after the skip below both optionals hold something.
    ASSERT_EQ(value.has_value(), c.type.has_value());
    if (!value) continue;
    EXPECT_EQ(value->type, *c.type);
    EXPECT_EQ(value->text, c.text);
    EXPECT_EQ(value->number, c.number);
  }
}

TEST(RegistryTest, ReadsTheFileTheSettingNames) {
  // The process id keeps test runs at the same time from sharing a file.
  std::string path = "/tmp/vantrel-registry-test." + std::to_string(::getpid());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the lookup reads it.
  std::ofstream(path) << kFile;
  ::setenv("VANTREL_REGISTRY_FILE", path.c_str(), 1);
  std::optional<RegistryValue> value =
      QueryRegistryValue(RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Index");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->number, 31u);
  std::remove(path.c_str());
  // The setting still names the removed file; a result here would mean that the earlier text had
  // been cached.
  EXPECT_FALSE(QueryRegistryValue(RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Index"));
  ::unsetenv("VANTREL_REGISTRY_FILE");
  EXPECT_FALSE(QueryRegistryValue(RegistryRoot::kLocalMachine, "\\Drivers\\BuiltIn\\FPGA", "Index"));
}

}  // namespace
}  // namespace vantrel
