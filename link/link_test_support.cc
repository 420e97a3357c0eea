/*
 * Puts the link and the simulated driver into a known state around each test and reads back what
 * they did. The link stays connected once Connect has succeeded, so ConnectedLinkTest resets
 * flags, driver and pool instead of closing it. The request record is cleared last, so that a test
 * sees only the requests it causes itself.
 */
#include "link/link_test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/kestrum.h"
#include "platform/utf.h"

namespace kestrum_test {
namespace {

std::string DebugConsolePath() {
  return "/tmp/vantrel-link-test-debug." + std::to_string(::getpid());
}

}  // namespace

krxsim::SimulatedDriver& Driver() { return krxsim::SimulatedDriver::Instance(); }

std::string MessageLog() {
  char16_t text[2100];
  text[0] = u'?';
  EXPECT_EQ(GetMessageLog(text), 1);
  std::optional<std::string> utf8 = vantrel::Utf16ToUtf8(text);
  return utf8 ? *utf8 : "<not UTF-16>";
}

std::vector<std::string> TakeDebugLines() {
  std::vector<std::string> lines;
  std::ifstream file(DebugConsolePath());
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  file.close();
  // Removing the file makes the next call return only newer lines; a missing file reads as no
  // lines.
  std::remove(DebugConsolePath().c_str());
  return lines;
}

int PoolMappings() {
  const std::u16string wide_name = Driver().ActualPoolParams().name;
  const std::string name(wide_name.begin(), wide_name.end());
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/vantrel." + name) != std::string::npos) ++count;
  }
  return count;
}

void ReleaseLinkPool() {
  uint8_t abort_flag = GetAbortFlag();
  // The flag makes SendData fail, which drops the pool; the caller's flag value is put back
  // afterwards and pending debug lines are discarded.
  SetAbortFlag(1);
  SendData(nullptr, 0);
  SetAbortFlag(abort_flag);
  TakeDebugLines();
}

uint32_t InputWord(const krxsim::Request& request, size_t offset) {
  // A 6-byte input allows offset 2 (2 + 4 = 6) but not 3. The failure is recorded and the test
  // goes on with 0.
  if (request.input.size() < offset + 4) {
    ADD_FAILURE() << "request input too short";
    return 0;
  }
  const uint8_t* bytes = request.input.data() + offset;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::vector<uint32_t> Codes() { return Driver().RequestCodes(); }

void DebugConsoleFile::SetUp() {
  ::setenv("VANTREL_DEBUG_CONSOLE", DebugConsolePath().c_str(), 1);
  TakeDebugLines();
}

void DebugConsoleFile::TearDown() { std::remove(DebugConsolePath().c_str()); }

void ConnectedLinkTest::SetUp() {
  DebugConsoleFile::SetUp();
  ASSERT_EQ(Connect(), 1);
  Driver().Reset();
  SetAbortFlag(0);
  SetSendingDataFlag(0);
  ReleaseLinkPool();
  Driver().ClearRequests();
}

void ConnectedLinkTest::TearDown() {
  SetAbortFlag(0);
  Driver().Reset();
  DebugConsoleFile::TearDown();
}

void ConnectedLinkTest::UsePool(uint32_t pool_size, uint32_t segment_size) {
  // The new geometry is set before the release, so the next transfer can't pick up a section of
  // the old one.
  Driver().ConfigurePool(pool_size, segment_size);
  ReleaseLinkPool();
  Driver().ClearRequests();
}

}  // namespace kestrum_test
