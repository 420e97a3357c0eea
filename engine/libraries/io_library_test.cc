/*
 * Runs short scripts as jobs against a simulated driver and checks the messages they report, the
 * command records they send and the interlock settings that reach the driver. Tests of reads and
 * interlocks load the driver's registers first and then run a script, because the script takes the
 * registers at the moment of the call. The driver comes from a static accessor and is not owned by
 * the fixture, so a test sets the registers it depends on itself. The last test installs a virtual
 * scan head in place of the usual consumer and lets a script read back what it wrote.
 */
#include "engine/libraries/io_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/virtual_scan_head.h"
#include "engine/testing/job_harness.h"
#include "formats/command_format.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

class IoTest : public ::testing::Test {
 protected:
  JobOutcome Run(const std::string& script) { return harness_.RunJob("", script); }

  // The records of the io library among everything the job sent.
  static std::vector<CommandRecord> IoRecords(const JobOutcome& outcome) {
    // Keeps the order in which the records were sent. Records with other codes are dropped, so a
    // count of one means one io record, not one record in the whole job.
    std::vector<CommandRecord> found;
    for (const CommandRecord& r : outcome.records) {
      if (r.code == kCmdDigitalOut || r.code == kCmdAnalogOut || r.code == kCmdWaitForInput) {
        found.push_back(r);
      }
    }
    return found;
  }

  static krxsim::SimulatedDriver& Driver() { return JobHarness::Driver(); }

  JobHarness harness_;
};

// The table covers the number forms that the functions accept: named members, a numeric string
// ('302' becomes output 2) and fractions. 17.9 passes the range check as it stands and is cut to
// 17 only when the record is built.
TEST_F(IoTest, WritesAndWaitsQueueTheirRecordsInStreamOrder) {
  struct Case {
    const char* script;
    uint16_t code;
    // Digital outputs store the script number minus 300, so pin 331 gives 31 and port 402 gives
    // 102. Analog outputs store channel 0 or 1. A wait packs the input in the low byte and the
    // trigger above it: in3 is pin 19 (0x13) and a rising edge is 2, which gives 0x0213.
    uint16_t value1;
    // For outputs value2 is the value written and value3 is 0. For waits they are the last two
    // arguments, cut to whole numbers (2.5 becomes 2) and otherwise unchanged up to 4294967295.
    uint32_t value2, value3;
  } cases[] = {
      {"io.writedigital(pin.dout.userout1, 1)", kCmdDigitalOut, 1, 1, 0},
      {"io.writedigital(pin.dout.jobactive, 0)", kCmdDigitalOut, 0, 0, 0},
      {"io.writedigital(pin.dout.error, 1)", kCmdDigitalOut, 6, 1, 0},
      {"io.writedigital(pin.dout.auxiliary.out15, 1)", kCmdDigitalOut, 31, 1, 0},
      {"io.writedigital(port.systemstatus, 255)", kCmdDigitalOut, 100, 255, 0},
      {"io.writedigital(port.auxiliaryout, 65535)", kCmdDigitalOut, 101, 65535, 0},
      {"io.writedigital(port.laserdigital, 255)", kCmdDigitalOut, 102, 255, 0},
      {"io.writedigital('302', 1)", kCmdDigitalOut, 2, 1, 0},
      {"io.writedigital(port.laserdigital, 17.9)", kCmdDigitalOut, 102, 17, 0},
      {"io.writeanalog(port.analogout1, 4095)", kCmdAnalogOut, 0, 4095, 0},
      {"io.writeanalog(port.analogout2, 0)", kCmdAnalogOut, 1, 0, 0},
      {"io.waitforio(pin.din.userin1, trigger.level.high, 0, 0)", kCmdWaitForInput, 0x0101, 0, 0},
      {"io.waitforio(pin.din.startmark, trigger.level.low, 7, 8)", kCmdWaitForInput, 0x0000, 7, 8},
      {"io.waitforio(pin.din.auxiliary.in3, trigger.edge.rising, 4294967295, 1)", kCmdWaitForInput,
       0x0213, 0xFFFFFFFF, 1},
      {"io.waitforio(pin.din.interlock4, trigger.edge.falling, 1000, 2.5)", kCmdWaitForInput,
       0x0309, 1000, 2},
  };
  for (const Case& c : cases) {
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{}) << c.script;
    std::vector<CommandRecord> found = IoRecords(outcome);
    // An ASSERT, because the checks below index found[0], which must not happen on an empty
    // vector.
    ASSERT_EQ(found.size(), 1u) << c.script;
    EXPECT_EQ(found[0].code, c.code) << c.script;
    EXPECT_EQ(found[0].value1, c.value1) << c.script;
    EXPECT_EQ(found[0].value2, c.value2) << c.script;
    EXPECT_EQ(found[0].value3, c.value3) << c.script;
  }

  // Queued between the marks around them, not sent ahead.
  JobOutcome outcome = Run(
      "setunits(units.bits) image.line(0, 0, 100, 0) io.writedigital(pin.dout.userout2, 1)\n"
      "image.line(0, 50, 100, 50)");
  // Leaves just marks and digital outputs, since the job may send other records too. The write has
  // to appear between the two marks, which shows that it takes its place in the stream.
  std::vector<uint16_t> codes;
  for (const CommandRecord& r : outcome.records) {
    if (r.code == kCmdMark || r.code == kCmdDigitalOut) codes.push_back(r.code);
  }
  EXPECT_EQ(codes, (std::vector<uint16_t>{kCmdMark, kCmdDigitalOut, kCmdMark}));
}

// Many cases sit right beside a limit. Output 315 falls in the gap between the pins (300 to 307)
// and the auxiliary outputs (316 to 331), and port 2044 is one past the last register, 2043.
// Others would turn into a valid request if the number were cut down too early: input 65541 keeps
// 5 in its low 16 bits, and trigger 257 shifted by 8 keeps 1 in the 16-bit field.
TEST_F(IoTest, MisuseRaisesItsMessageAndQueuesNothing) {
  // The texts are written out again here because the library's own constants are in an unnamed
  // namespace. They are compared as whole strings, so a change of wording there has to be made
  // here too.
  const std::string kPort = "Specified port is invalid";
  const std::string k255 =
      "Value should be greater than or equal to 0 and less then or equal to 255";
  const std::string k4095 =
      "Value should be greater than or equal to 0 and less then or equal to 4095";
  const std::string k65535 =
      "Value should be greater than or equal to 0 and less then or equal to 65535";
  // The busy output is refused before its value is looked at, so 77 gets this message and not the
  // one about 0 or 1.
  const std::string kBusy =
      "'Pin.Out.Busy' pin is set and cleared automatically. 'Io.WriteDigital' cannot change "
      "it's value";
  const std::string kRegister = "Specified register is invalid";
  const std::string kInterlock = "#1 Argument should be a interlock pin";
  // Some rows fix the order of the checks. io.writeanalog(999, 5000) has a bad port and a bad
  // value and must report the value. A port of 1000.5 is refused, not cut to 1000, because its
  // channel 0.5 is neither 0 nor 1. Member errors repeat the name as the script spelled it, so
  // masterenable and MasterEnable give different texts.
  struct Case {
    const char* script;
    std::string message;
  } cases[] = {
      {"io.writedigital(pin.dout.busy, 0)", kBusy},
      {"io.writedigital(pin.dout.busy, 77)", kBusy},
      {"io.writedigital(pin.dout.userout1, 2)", "Value should be 0 or 1"},
      {"io.writedigital(pin.dout.auxiliary.out0, 0.5)", "Value should be 0 or 1"},
      {"io.writedigital(port.auxiliaryout, 65536)", k65535},
      {"io.writedigital(port.systemstatus, -1)", k255},
      {"io.writedigital(port.laserdigital, 256)", k255},
      {"io.writedigital(pin.din.userin1, 1)", kPort},
      {"io.writedigital(315, 1)", kPort},
      {"io.writedigital(332, 1)", kPort},
      {"io.writedigital(403, 1)", kPort},
      {"io.writedigital('userout1', 1)", kPort},
      {"io.writedigital(nil, 1)", kPort},
      {"io.writeanalog(999, 5000)", k4095},
      {"io.writeanalog(port.analogout1, -1)", k4095},
      {"io.writeanalog(999, 5)", kPort},
      {"io.writeanalog(1000.5, 5)", kPort},
      {"io.writeanalog(true, 5)", kPort},
      {"io.readport(500)", kPort},
      {"io.readport(300)", kPort},
      {"io.readport(1999)", kPort},
      {"io.readport(5)", kPort},
      {"io.readport(2044)", kPort},
      {"io.readport({})", kPort},
      {"io.readregister(44)", kRegister},
      {"io.readregister(-1)", kRegister},
      {"io.readregister('x')", kRegister},
      {"io.readregister()", kRegister},
      {"io.readpin(10)", kPort},
      {"io.readpin(15)", kPort},
      {"io.readpin(32)", kPort},
      {"io.readpin(308)", kPort},
      {"io.readpin(315)", kPort},
      {"io.readpin(332)", kPort},
      {"io.readpin(-1)", kPort},
      {"io.readpin(0/0)", kPort},
      {"io.readpin(1e300)", kPort},
      {"io.waitforio(pin.dout.userout1, trigger.level.high, 0, 0)", kPort},
      {"io.waitforio(65536 + 5, trigger.level.high, 0, 0)", kPort},
      {"io.waitforio(10, trigger.level.high, 0, 0)", kPort},
      {"io.waitforio(1, 4, 0, 0)", "Specified trigger is invalid"},
      {"io.waitforio(1, 256 + 1, 0, 0)", "Specified trigger is invalid"},
      {"io.waitforio(1, 1, -1, 0)",
       "Value should be greater than or equal to 0 and less then or equal to 4294967295"},
      {"io.waitforio(1, 1, 0, 4294967296)",
       "Value should be greater than or equal to 0 and less then or equal to 4294967295"},
      {"interlocks.enable(pin.din.userin1, true)", kInterlock},
      {"interlocks.enable(pin.din.auxiliary.in0, true)", kInterlock},
      {"interlocks.assertoncurrentflow(10, false)", kInterlock},
      {"interlocks.assertoncurrentflow('a', false)", kInterlock},
      {"local x = interlocks.masterenable", "'masterenable' is write only member of 'Interlocks'"},
      {"local x = Interlocks.MasterEnable", "'MasterEnable' is write only member of 'Interlocks'"},
      {"local x = interlocks.master", "'master' is not a member of 'Interlocks'"},
      {"interlocks.enabled = true", "'enabled' is not a member of 'Interlocks'"},
      {"local x = pin.din.userin5", "'userin5' is not a member of 'Pin.Din'"},
      {"local x = pin.dout.auxiliary.out16", "'out16' is not a member of 'Pin.Dout.Auxiliary'"},
      {"pin.din.auxiliary.in16 = 32", "'in16' is not a member of 'Pin.Din.Auxiliary'"},
      {"local x = pin.aux", "'aux' is not a member of 'Pin'"},
      {"local x = port.analogout3", "'analogout3' is not a member of 'Port'"},
      {"local x = trigger.edge.both", "'both' is not a member of 'Trigger.Edge'"},
      {"local x = trigger.level.middle", "'middle' is not a member of 'Trigger.Level'"},
      {"local x = trigger.pulse", "'pulse' is not a member of 'Trigger'"},
      {"port.advanced.CurrentCmd = 5", "'CurrentCmd' is not a member of 'Port.Advanced'"},
      {"local x = port.advanced.CurrentDIO local y = port.advanced.CurrentDIOs",
       "'CurrentDIOs' is not a member of 'Port.Advanced'"},
      {"local x = port.advanced[2035]", "'2035' is not a member of 'Port.Advanced'"},
  };
  for (const Case& c : cases) {
    // Every check runs before anything is queued: the record ahead of the failing call is the
    // only one that reaches the device.
    JobOutcome outcome = Run(std::string("io.writedigital(pin.dout.userout3, 1)\n") + c.script);
    // Compares the complete list, so a second message from the same job would fail the case as
    // well.
    EXPECT_EQ(outcome.messages, Messages{"[1,2] " + c.message}) << c.script;
    std::vector<CommandRecord> found = IoRecords(outcome);
    EXPECT_EQ(found.size(), 1u) << c.script;
  }

  // A value that is missing or no number gets the language's argument error.
  for (const char* script : {"io.writedigital(pin.dout.userout1)", "io.writeanalog(1000, 'x')",
                             "io.waitforio(1, 1, 0)", "interlocks.enable(6, 1)",
                             "interlocks.masterenable = 'yes'"}) {
    JobOutcome outcome = Run(script);
    ASSERT_EQ(outcome.messages.size(), 1u) << script;
    // Looks for a fragment only, because the rest of the language's message depends on the
    // function and the argument.
    EXPECT_NE(outcome.messages[0].find("bad argument"), std::string::npos)
        << script << ": " << outcome.messages[0];
    // Zero here, not one: these scripts have no valid write ahead of the failing call.
    EXPECT_EQ(IoRecords(outcome).size(), 0u) << script;
  }
}

TEST_F(IoTest, TablesNameThePinsPortsAndTriggers) {
  JobOutcome outcome = Run(
      "local d, o = pin.din, pin.dout\n"
      "local v = {d.startmark, d.userin1, d.userin4, d.sparein, d.interlock1, d.interlock4,\n"
      "  d.auxiliary.in0, d.auxiliary.in15, o.jobactive, o.markinprogress, o.error, o.busy,\n"
      "  o.auxiliary.out0, o.auxiliary.out15, port.auxiliaryin, port.systemstatus,\n"
      "  port.auxiliaryout, port.laserdigital, port.analogout1, port.analogout2,\n"
      "  trigger.level.low, trigger.level.high, trigger.edge.rising, trigger.edge.falling,\n"
      "  Pin.Din.Auxiliary.IN7, PORT.ANALOGOUT2}\n"
      "local s = '' for i = 1, #v do s = s .. v[i] .. ' ' end report(s)");
  EXPECT_EQ(outcome.messages,
            Messages{"[2,-1]0 1 4 5 6 9 16 31 300 305 306 307 316 331 100 400 401 402 1000 1001 "
            "0 1 2 3 23 1001 "});
}

// pairs does not call __index, so the first count sees the table still empty. The failed read
// inside pcall then fills it, and the second count finds the 25 register names.
TEST_F(IoTest, RegisterNamesAppearOnTheFirstRead) {
  // A first read of a missing name fills the table as well, and then fails.
  JobOutcome outcome = Run(
      "local n = 0 for k in pairs(port.advanced) do n = n + 1 end report(n)\n"
      "report(tostring(pcall(function() return port.advanced.nosuch end)))\n"
      "n = 0 for k in pairs(port.advanced) do n = n + 1 end report(n)\n"
      "report(port.advanced.currentcmd .. ' ' .. port.advanced.CurrentTimestamp .. ' ' ..\n"
      "       port.advanced.currentvectx .. ' ' .. port.advanced.AuxspiDigIO)");
  // The last message shows that a filled table answers in either spelling, currentcmd or
  // CurrentTimestamp, with 2000 plus the register index.
  EXPECT_EQ(outcome.messages,
            (Messages{"[2,-1]0", "[2,-1]false", "[2,-1]25", "[2,-1]2015 2034 2037 2043"}));
}

TEST_F(IoTest, ReadsTakeTheLiveRegisters) {
  krxsim::SimulatedDriver& driver = Driver();
  driver.SetRegister(0, 0);
  // The top bit is set to show the sign: whole registers are reported as signed 32-bit numbers, so
  // 0x80000001 reads as -2147483647, both by index 5 and through port 2005.
  driver.SetRegister(5, 0x80000001);
  driver.SetRegister(7, 0xFFFFFFFF);
  // Has bits above the 12 that an analog port reports. io.readregister(21.9) is cut to index 21
  // and gives all of 0xF123, 61731, while port.analogout1 gives 0x123, 291.
  driver.SetRegister(21, 0xF123);
  driver.SetRegister(22, 0x00000ABC);
  // port.laserdigital returns the register whole, so the high bit shows up as a negative number
  // and not just the low byte 0x3C.
  driver.SetRegister(29, 0x8000003C);
  driver.SetRegister(32, 0x12345678);
  // One register serves two ports: the upper half 0xA55A is port.auxiliaryout (42330) and the
  // lower half 0x1234 is port.auxiliaryin (4660). Both halves come back unsigned, though the whole
  // register reads as negative.
  driver.SetRegister(43, 0xA55A1234);
  JobOutcome outcome = Run(
      "report(io.readregister(0)) report(io.readregister(5)) report(io.readregister(7))\n"
      "report(io.readregister(43)) report(io.readregister('32')) report(io.readregister(21.9))\n"
      "report(io.readport(port.systemstatus)) report(io.readport(port.auxiliaryout))\n"
      "report(io.readport(port.laserdigital)) report(io.readport(port.analogout1))\n"
      "report(io.readport(port.analogout2)) report(io.readport(port.auxiliaryin))\n"
      "report(io.readport(port.advanced.CurrentDIO)) report(io.readport(2005))");
  EXPECT_EQ(outcome.messages, (Messages{
                                  "[2,-1]0",
                                  "[2,-1]-2147483647",
                                  "[2,-1]-1",
                                  "[2,-1]-1520823756",
                                  "[2,-1]305419896",
                                  "[2,-1]61731",
                                  "[2,-1]305419896",
                                  "[2,-1]42330",
                                  "[2,-1]-2147483588",
                                  "[2,-1]291",
                                  "[2,-1]2748",
                                  "[2,-1]4660",
                                  "[2,-1]305419896",
                                  "[2,-1]-2147483647",
                              }));
}

TEST_F(IoTest, EachPinReadsItsOwnRegisterBit) {
  struct PinBit {
    int pin, reg;
    unsigned bit;
  };
  // The expected wiring, written out by hand so that it does not depend on the tables behind
  // LocatePin. The order is irregular: pin 0 is bit 4 while pins 1 to 4 are bits 0 to 3, and pins
  // 306 and 307 share bit 16.
  std::vector<PinBit> pins = {
      {0, 32, 4},    {1, 32, 0},    {2, 32, 1},    {3, 32, 2},    {4, 32, 3},
      {5, 32, 5},    {6, 32, 6},    {7, 32, 7},    {8, 32, 8},    {9, 32, 9},
      {300, 32, 17}, {301, 32, 10}, {302, 32, 11}, {303, 32, 12}, {304, 32, 13},
      {305, 32, 14}, {306, 32, 16}, {307, 32, 16},
  };
  for (int k = 0; k < 16; ++k) {
    // The casts to unsigned are needed because a braced initializer does not allow an int variable
    // to narrow implicitly.
    pins.push_back({16 + k, 43, unsigned(k)});
    pins.push_back({316 + k, 43, unsigned(16 + k)});
  }
  // One script reads the whole list of pins and reports those that are set, so a pin that answers
  // to a wrong bit shows up as well as one that misses its own.
  std::string all = "local all = {";
  for (const PinBit& p : pins) all += std::to_string(p.pin) + ",";
  all += "}\nlocal s = '' for _, p in ipairs(all) do if io.readpin(p) then s = s .. p .. ' ' end "
         "end report(s)";

  for (const PinBit& p : pins) {
    Driver().SetRegister(32, 0);
    Driver().SetRegister(43, 0);
    // Exactly one bit is set across the two registers. The shifted one is unsigned because pin 331
    // needs bit 31.
    Driver().SetRegister(uint32_t(p.reg), 1u << p.bit);
    std::string expected = "[2,-1]";
    for (const PinBit& q : pins) {
      // Pins that share the bit are expected together, so both 306 and 307 give "306 307 ". The
      // script walks the pins in the order of this vector, which keeps the two strings comparable.
      if (q.reg == p.reg && q.bit == p.bit) expected += std::to_string(q.pin) + " ";
    }
    EXPECT_EQ(Run(all).messages, Messages{expected}) << "pin " << p.pin;
  }
  // Bit 15 of register 32 belongs to no pin.
  Driver().SetRegister(43, 0);
  Driver().SetRegister(32, 1u << 15);
  EXPECT_EQ(Run(all).messages, Messages{"[2,-1]"});
}

TEST_F(IoTest, InterlockChangesReachTheDriverAtOnce) {
  struct Case {
    // Enable bits are 8 to 11 with the master in bit 12, and assert bits are 4 to 7. From
    // 0x00000350 the enable mask is 3 and the assert mask 5; clearing interlock3 (bit 2) leaves 1,
    // which gives the word 0x0301. In 0xFFFFE00F just the bits outside these fields are set, and
    // they must not reach the word.
    uint32_t register1;
    const char* script;
    uint16_t word;  // enable mask in bits 8-11, assert mask in bits 0-3
    bool master;
  } cases[] = {
      {0x00000000, "interlocks.enable(pin.din.interlock1, true)", 0x0100, false},
      {0x00001FF0, "interlocks.enable(pin.din.interlock3, false)", 0x0B0F, true},
      {0x00000F00, "interlocks.masterenable = true", 0x0F00, true},
      {0x00001F00, "Interlocks.MasterEnable = false", 0x0F00, false},
      {0x00000350, "interlocks.assertoncurrentflow(pin.din.interlock3, false)", 0x0301, false},
      {0x00000350, "interlocks.AssertOnCurrentFlow(pin.din.interlock2, true)", 0x0307, false},
      {0xFFFFE00F, "interlocks.enable(9.5, true)", 0x0800, false},
      // All ones (what a failed register read gives) is taken as the configuration.
      {0xFFFFFFFF, "interlocks.enable(pin.din.interlock4, false)", 0x070F, true},
  };
  for (const Case& c : cases) {
    Driver().SetRegister(1, c.register1);
    JobOutcome outcome = Run(c.script);
    EXPECT_EQ(outcome.messages, Messages{}) << c.script;
    EXPECT_EQ(Driver().InterlockWord(), c.word) << c.script;
    EXPECT_EQ(Driver().MasterInterlock(), c.master) << c.script;
    // The change bypasses the command stream, so no io record may appear.
    EXPECT_EQ(IoRecords(outcome).size(), 0u) << c.script;
  }
}

// The driver shows the settings it applied in register 1, so changes made one after another
// build on each other.
TEST_F(IoTest, InterlockChangesInOneJobAddUp) {
  Driver().SetRegister(1, 0);
  JobOutcome outcome = Run(
      "interlocks.enable(pin.din.interlock1, true)\n"
      "interlocks.masterenable = true\n"
      "interlocks.assertoncurrentflow(pin.din.interlock2, true)");
  EXPECT_EQ(outcome.messages, Messages{});
  // Interlock1 enabled is 0x01 in the high byte and interlock2 asserting is 0x02 in the low byte.
  // A change that started again from the initial zero would lose the bits set before it.
  EXPECT_EQ(Driver().InterlockWord(), 0x0102);
  EXPECT_TRUE(Driver().MasterInterlock());
}

// The virtual scan head executes the records and reflects them in the registers that the reads
// take: every output written reads back through the same pin or port.
TEST_F(IoTest, WrittenOutputsReadBackFromTheScanHead) {
  krxsim::HeadSettings settings;
  settings.keep_moves = false;
  auto head = std::make_shared<krxsim::VirtualScanHead>(krxsim::DriverPeripherals(), settings);
  // The call hands back the consumer that was installed before. It is kept and put back at the
  // end, because the driver outlives this test.
  std::shared_ptr<krxsim::SegmentConsumer> previous = Driver().InstallConsumer(head);
  // Reads do not wait their turn in the stream, so one may run before the head has executed the
  // write; settles therefore polls up to 100000 times. Each pin is written 1 and then 0, so a bit
  // stuck at either value is caught. Busy is left out because scripts cannot write it. Failures
  // are collected by name, so one run shows them all.
  harness_.Run(JobHarness::ScriptPackage("", R"(
    local function settles(f)
      for i = 1, 100000 do if f() then return true end end
      return false
    end
    local failed = ''
    local function check(name, f) if not settles(f) then failed = failed .. name .. ' ' end end
    local outputs = {pin.dout.jobactive, pin.dout.userout1, pin.dout.userout2, pin.dout.userout3,
                     pin.dout.userout4, pin.dout.markinprogress, pin.dout.error}
    for k = 0, 15 do outputs[#outputs + 1] = pin.dout.auxiliary['out' .. k] end
    for _, p in ipairs(outputs) do
      io.writedigital(p, 1) system.flush()
      check(p .. '=1', function() return io.readpin(p) end)
      io.writedigital(p, 0) system.flush()
      check(p .. '=0', function() return not io.readpin(p) end)
    end
    io.writedigital(port.auxiliaryout, 0xA55A) io.writedigital(port.laserdigital, 0x3C)
    io.writeanalog(port.analogout1, 4095) io.writeanalog(port.analogout2, 17) system.flush()
    check('auxiliaryout', function() return io.readport(port.auxiliaryout) == 0xA55A end)
    check('laserdigital', function() return io.readport(port.laserdigital) == 0x3C end)
    check('analogout1', function() return io.readport(port.analogout1) == 4095 end)
    check('analogout2', function() return io.readport(port.analogout2) == 17 end)
    report('failed: ' .. failed)
  )"));
  // Comes before the consumer is swapped back, so that the job's last records still go to the
  // head.
  Driver().WaitUntilDrained();
  Driver().InstallConsumer(previous);
  // Nothing after the colon means that no check ran out of polls.
  EXPECT_EQ(JobHarness::TakeMessages(), Messages{"[2,-1]failed: "});
  EXPECT_EQ(head->Report().warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrel
