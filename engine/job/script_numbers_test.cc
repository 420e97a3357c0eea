// Hostile numbers (NaN, the infinities, +-1e300, +-2^31, 1.27e34 ...) through every script
// function that turns a number into an integer. Each call either works or raises a script error;
// the sanitizer builds check that no conversion on the way is undefined.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/job_context.h"
#include "engine/testing/job_harness.h"
#include "formats/command_format.h"
#include "formats/krx_requests.h"
#include "platform/testing/controller_root.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// The hostile numbers, computed while the script runs, so that they reach the functions as
// values only (numeric constants are the language's own concern, tested with the language).
constexpr char kHostileValues[] =
    "local values = {0/0, -(0/0), 1/0, -1/0, tonumber('1e300'), tonumber('-1e300'),\n"
    "  tonumber('2147483648'), tonumber('-2147483648'), tonumber('2147483647.5'),\n"
    "  tonumber('-2147483649'), tonumber('4294967296'), tonumber('1.27e34'),\n"
    "  tonumber('-1.27e34'), tonumber('9.3e18'), -0.5}\n";

// Each call with v standing for the hostile number.
const char* const kCalls[] = {
    // Drawing, transforms and the real-time transform.
    "image.moveto(v, v, v)",
    "image.line(v, v, v, v)",
    "image.line3D(v, v, v, v, v, v)",
    "image.polyline3D(true, v, v, v, 0, 0, 0, v, 0, v)",
    "image.box(v, v, v, v, v, v)",
    "image.box(0, 0, 1, 1, v)",
    "image.arc(v, v, 1, 0, 90, v)",
    "image.arc(0, 0, v, 0, 90)",
    "image.arc(0, 0, 1, v, 90)",
    "image.circle(v, v, v, v)",
    "image.circle(0, 0, 1, v)",
    "image.dot(v, v, v, v)",
    "image.dot(0, 0, v)",
    "image.rotate(v) image.line(0, 0, 1, 1)",
    "image.scale(v, v) image.line(0, 0, 1, 1)",
    "image.translate(v, v, v) image.line(0, 0, 1, 1)",
    "settransform(v, v, v, v, v, v, v) image.line(0, 0, 1, 1)",
    "image.rotaterealtime(v)",
    "image.translaterealtime(v, v)",
    "image.translaterealtime(v, v, v)",
    "setunits(v) image.line(0, 0, 1, 1)",
    "scanvectorimage(v)",
    "scanrasterimage(v)",
    // The laser library.
    "laser.sleep(v)",
    "laser.sleep(1, v)",
    "laser.jumpspeed = v",
    "laser.markspeed = v",
    "laser.jumpdelay = v",
    "laser.markdelay = v",
    "laser.polydelay = v",
    "laser.laserondelay = v",
    "laser.laseroffdelay = v",
    "laser.laserpipelinedelay = v",
    "laser.power = v",
    "laser.frequency = v",
    "laser.dutycycle1 = v",
    "laser.dutycycle2 = v",
    "laser.wobblethickness = v",
    "laser.wobbleoverlap = v",
    // io.
    "io.writedigital(v, 1)",
    "io.writedigital(1, v)",
    "io.writedigital(Pin.Dout.SystemStatus, v)",
    "io.writeanalog(v, 1)",
    "io.writeanalog(Port.AnalogOut1, v)",
    "io.waitforio(v, v, v, v)",
    "io.readpin(v)",
    "io.readport(v)",
    "io.readregister(v)",
    "io.opencomport(v)",
    // Arrays; a huge length is a request for gigabytes, so constructors get the others only.
    "if not (v > 65536) then array.bytearray(v) end",
    "if not (v > 65536) then array.stringarray(v) end",
    "local a = array.bytearray(2) a[1] = v",
    "local a = array.intarray(2) a[1] = v",
    "local a = array.doublearray(2) a[1] = v",
    "local a = array.bytearray(2) return a[v]",
    "local a = array.intarray(2) a[v] = 1",
    "local a = array.stringarray(2) a[v] = 'x'",
    "local a = array.bytearray(2) a.insert(v, 1)",
    "local a = array.bytearray(2) a.insert(1, v)",
    "local a = array.intarray(2) a.insert(1, v)",
    "local a = array.bytearray(4) a.insert(1, array.bytearray(2), v, v)",
    "local a = array.bytearray(4) a.remove(v, v)",
    "local a = array.bytearray(4) a.remove(1, v)",
    "local a = array.stringarray(2) a.insert(v, 'x')",
    "local a = array.stringarray(2) a.remove(v)",
    "array.bytearray(2).getstring(v)",
    // Strings and bits.
    "string.characterat('abc', v)",
    "string.substring('abc', v, v)",
    "string.substring('abc', 1, v)",
    "string.indexof('abc', 'b', v)",
    "string.lastindexof('abc', 'b', v)",
    "string.tohexstring(v)",
    "string.getBytes('abc', v)",
    "bitop.setbit(v, v, true)",
    "bitop.getbit(v, v)",
    "bitop.band(v, v)",
    "bitop.bor(v, v)",
    "bitop.bxor(v, v)",
    "bitop.bnot(v)",
    "bitop.shiftleft(v, v)",
    "bitop.shiftright(v, v)",
    "bitop.rotateleft(v, v)",
    "bitop.rotateright(v, v)",
    "bitop.toggleendianness16(v)",
    "bitop.toggleendianness32(v)",
    "bitconverter.toshort(array.bytearray(8), v)",
    "bitconverter.toint(array.bytearray(8), v, true)",
    "bitconverter.tofloat(array.bytearray(8), v)",
    "bitconverter.todouble(array.bytearray(8), v)",
    "bitconverter.getbytesfromshort(v)",
    "bitconverter.getbytesfromint(v)",
    "bitconverter.getbytesfromfloat(v)",
    "bitconverter.getbytesfromdouble(v)",
    // Files, time and the stopwatch (a positive huge sleep would wait for weeks).
    "local f = file.openbinaryfile([[\\Disk\\b.bin]], filemode.readwrite) "
    "local ok = pcall(f.seek, v, fileseek.begin) pcall(f.seek, 0, v) f.close()",
    "local f = file.opentextfile([[\\Disk\\t.txt]], filemode.readwrite) "
    "local ok = pcall(f.seek, v, fileseek.begin) pcall(f.seek, 0, v) f.close()",
    "file.openbinaryfile([[\\Disk\\b.bin]], v)",
    "file.opentextfile([[\\Disk\\t.txt]], v).close()",
    "if not (v > 0) then sleep(v) end",
    "stopwatch.start() _stopwatchinst.timestartedhigh = v stopwatch.time() stopwatch.pause()",
    "stopwatch.start() _stopwatchinst.timepausedlow = v stopwatch.resume()",
    // Text, barcodes and marking on the fly.
    "local t = text.horizontal() t.height = v t.x = v t.angle = v t.scalex = v",
    "local t = text.arc() t.align = v t.radius = v t.startangle = v t.charactergap = v",
    "local b = barcodes.code128() b.text = '12' b.height = v image.barcode(b)",
    "local b = barcodes.code128() b.text = '12' b.width = v image.barcode(b)",
    "local b = barcodes.code128() b.text = '12' b.linespace = v image.barcode(b)",
    "local b = barcodes.code128() b.text = '12' b.printratio = v image.barcode(b)",
    "local b = barcodes.code128() b.text = '12' b.hatchstyle = v image.barcode(b)",
    "local b = barcodes.code128() b.text = '12' b.x = v b.angle = v image.barcode(b)",
    "local b = barcodes.datamatrix() b.text = '12' b.height = v image.barcode(b)",
    "local b = barcodes.datamatrix() b.text = '12' b.matrixsize = v image.barcode(b)",
    "local b = barcodes.datamatrix() b.text = '12' b.format = v image.barcode(b)",
    "local b = barcodes.datamatrix() b.text = '12' b.hatchstyle = 3 b.dotduration = v "
    "image.barcode(b)",
    "Motf.WaitForCount(v)",
    "Motf.ResetJump(v, v, v, v) Motf.Finish()",
    "Motf.CalFactor = v Motf.Direction = v Motf.Mode = v Motf.Initialize()",
};

class ScriptNumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_TRUE(root_.MakeFolder("Disk"));
  }

  testing::ControllerRoot root_;
  JobHarness harness_;
};

TEST_F(ScriptNumbersTest, EveryCallWorksOrRaisesAScriptError) {
  // One job per call, each call once per value from a fresh transform in bits; the count at the
  // end shows that the job went through all of them.
  for (const char* call : kCalls) {
    std::string script = std::string(kHostileValues) +
                         "local call = assert(loadstring('local v = ... ' .. [==[" + call +
                         "]==]))\n"
                         "local count = 0\n"
                         "for _, v in ipairs(values) do\n"
                         "  setunits(0) settransform(1, 0, 0, 1, 0, 0, 0)\n"
                         "  pcall(call, v) count = count + 1\n"
                         "end\n"
                         "setunits(0) settransform(1, 0, 0, 1, 0, 0, 0)\n"
                         "report(count)";
    JobOutcome outcome = harness_.RunJob("", script);
    EXPECT_EQ(outcome.messages, Messages{"[2,-1]15"}) << call;
    EXPECT_EQ(outcome.decode_error, "") << call;
  }
}

TEST_F(ScriptNumbersTest, IntegersSaturateAtTheBoundsAndNaNGivesZero) {
  JobOutcome outcome = harness_.RunJob(
      "", std::string(kHostileValues) +
              "setunits(units.bits)\n"
              "laser.sleep(values[1]) laser.sleep(values[5]) laser.sleep(values[6])\n"
              "laser.sleep(tonumber('-1')) laser.sleep(values[12])\n"
              "image.dot(0, 0, values[3]) image.dot(0, 0, values[2])\n"
              "image.translaterealtime(values[12], values[6], values[1])");
  EXPECT_EQ(outcome.messages, Messages{});
  std::vector<uint32_t> waits, dwells;
  for (const CommandRecord& r : outcome.records) {
    if (r.code == kCmdWait) waits.push_back(r.value2);
    if (r.code == kCmdDwell) dwells.push_back(r.value2);
  }
  // A negative count keeps its 32-bit pattern, as the controller's integers do.
  EXPECT_EQ(waits, (std::vector<uint32_t>{0, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF}));
  EXPECT_EQ(dwells, (std::vector<uint32_t>{0x7FFFFFFF, 0}));
  // The device link sends the low 16 bits of each offset: those of 2^31 - 1 and of -2^31.
  auto registers = JobHarness::Driver().JobRegisters();
  EXPECT_EQ(registers[krx::kJobOffsetX], 0xFFFFFFFFu);
  EXPECT_EQ(registers[krx::kJobOffsetY], 0u);

  harness_.RunJob("", std::string(kHostileValues) + "setunits(values[5])");
  EXPECT_EQ(GetJobContext().Units, 0x7FFFFFFFu);
  harness_.RunJob("", std::string(kHostileValues) + "setunits(values[1])");
  EXPECT_EQ(GetJobContext().Units, 0u);
}

}  // namespace
}  // namespace vantrel
