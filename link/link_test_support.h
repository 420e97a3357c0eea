// Shared fixture and helpers for the device-link tests: the link connected to the simulated
// driver, the driver brought back to its load state before every case, the debug console sent
// to a file of the test's own.
#ifndef VANTREL_LINK_LINK_TEST_SUPPORT_H_
#define VANTREL_LINK_LINK_TEST_SUPPORT_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/simulated_driver.h"

namespace kestrum_test {

krxsim::SimulatedDriver& Driver();

// The message log as UTF-8.
std::string MessageLog();
// The lines written to the debug console since the last call.
std::vector<std::string> TakeDebugLines();
// How many mappings of the driver's pool section this process holds (the driver keeps one).
int PoolMappings();
// Makes the link let go of a pool section it holds (a failing SendData releases it).
void ReleaseLinkPool();

// The first 32-bit word of a request's input.
uint32_t InputWord(const krxsim::Request& request, size_t offset = 0);
// The requests' codes, and the codes without the status queries.
std::vector<uint32_t> Codes();

class DebugConsoleFile : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A connected link and a fresh driver.
class ConnectedLinkTest : public DebugConsoleFile {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Cuts the pool into segments of the given size; releases the link's old section.
  void UsePool(uint32_t pool_size, uint32_t segment_size);
};

}  // namespace kestrum_test

#endif  // VANTREL_LINK_LINK_TEST_SUPPORT_H_
