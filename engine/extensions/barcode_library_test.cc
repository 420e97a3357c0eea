// The barcode objects seen from scripts: constructors, members and their refusals, the
// enumeration tables, and the record that marking hands to the generator, read back from the
// generator's trace stream.
#include "engine/extensions/barcode_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "barcodes/barcodes.h"
#include "engine/testing/job_harness.h"

namespace vantrel {
namespace {

using Messages = std::vector<std::string>;

// Run passes a script to the harness and returns the messages it produced. Trace does the same
// between opening and closing the generator's trace, returns the trace text and leaves the
// messages in messages_. A test can therefore check both what the generator was asked for and what
// the script reported.
class BarcodeLibraryTest : public ::testing::Test {
 protected:
  // The messages carry a bracketed prefix that the expected texts must spell out: in these tests
  // [2,-1] for a report and [1,1] for an error the script does not catch.
  Messages Run(const std::string& script) { return harness_.RunScripts("", script); }

  // The generator's trace of everything the script asked it for.
  std::string Trace(const std::string& script) {
    // One file per test: CTest runs the tests of this program side by side.
    std::string path = ::testing::TempDir() + "barcode_trace_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(getpid()) + ".txt";
    // An ASSERT macro cannot be used here, as it returns without a value and this function returns
    // a string. A failed open is recorded and the script still runs.
    EXPECT_EQ(OpenBarcodeTrace(path.c_str()), 1);
    messages_ = Run(script);
    // The trace is closed before the file is opened for reading, so text still buffered on the
    // writing side is not missed.
    CloseBarcodeTrace();
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The content has already been copied into text, so the file can go before the result is
    // returned.
    std::remove(path.c_str());
    return text.str();
  }

  JobHarness harness_;
  // Holds the messages of the latest Trace call; Run by itself does not change it.
  Messages messages_;
};

// show(...): reports its arguments as one message, separated by spaces.
constexpr char kShow[] =
    "local function show(...)\n"
    "  local text = ''\n"
    "  for i = 1, select('#', ...) do\n"
    "    if i > 1 then text = text .. ' ' end\n"
    "    text = text .. tostring((select(i, ...)))\n"
    "  end\n"
    "  report(text)\n"
    "end\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Expected types are literal numbers, not the generator's constants, so a wrong entry in a type
// array and a changed constant both show up. The cases also cover a fraction, which is dropped
// (2.9 selects sub-type 2), and names written in another case.
TEST_F(BarcodeLibraryTest, ConstructorsAndSubTypesGiveTheirBarcodeTypes) {
  struct Case {
    const char* constructor;
    int type;
  };
  const Case cases[] = {
      {"barcodes.codabar()", 0},     {"barcodes.code39()", 1},       {"barcodes.msi()", 4},
      {"barcodes.code11()", 11},     {"barcodes.code2of5()", 21},    {"barcodes.code128()", 5},
      {"barcodes.code128(1)", 6},    {"barcodes.code128(2.9)", 7},   {"barcodes.code128(3)", 8},
      // Two arguments or more: the sub-type is not read at all.
      {"barcodes.code128(4, 1)", 5}, {"barcodes.CODE128('x', 2)", 5}, {"barcodes.code93()", 2},
      {"barcodes.code93(code93.code93fullascii)", 22},                {"barcodes.ean()", 12},
      {"barcodes.ean(ean.ean8p2)", 17}, {"barcodes.ean(2)", 18},      {"barcodes.ean(3)", 3},
      {"barcodes.ean(4)", 15},       {"barcodes.ean(Ean.Ean13P5)", 16}, {"barcodes.upca()", 9},
      {"barcodes.upca(1)", 13},      {"barcodes.upca(2)", 14},       {"barcodes.upce()", 10},
      {"barcodes.upce(1)", 19},      {"barcodes.upce(upce.upcep5)", 20},
  };
  for (const Case& c : cases) {
    // The object is marked because a script cannot read its type: 'type' is not a member. The
    // trace is the place where the chosen type becomes visible.
    std::string trace = Trace(std::string("image.barcode(") + c.constructor + ")");
    // The semicolon and line end close the number. Without them, an expected 1 would also be found
    // in 11 or 13.
    EXPECT_TRUE(Contains(trace, "lBarInfo->type = " + std::to_string(c.type) + ";\n"))
        << c.constructor << "\n" << trace;
  }
}

// Covers the first number past the end of each range, a negative one, one far too large for an
// integer and values that are not numbers. An explicit nil counts as an argument, so ean(nil) is
// refused although ean() gives the default.
TEST_F(BarcodeLibraryTest, SubTypesOutOfRangeAreRefused) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"barcodes.code128(4)",
       "[1,1] Code 128 does not support this sub type. Use one of [Code128.Code128, "
       "Code128.Code128A, Code128.Code128B, Code128.Code128C]"},
      {"barcodes.code128(-1)",
       "[1,1] Code 128 does not support this sub type. Use one of [Code128.Code128, "
       "Code128.Code128A, Code128.Code128B, Code128.Code128C]"},
      {"barcodes.code93(2)",
       "[1,1] Code 93 does not support this sub type. Use one of [Code93.Code93, "
       "Code93.Code93fullAscii]"},
      {"barcodes.ean(6)",
       "[1,1] Ean does not support this sub type. Use one of [Ean.Ean8, Ean.Ean8p2, Ean.Ean8p5, "
       "Ean.Ean13, Ean.Ean13p2, Ean.Ean13p5]"},
      {"barcodes.upca(3)",
       "[1,1] Upca does not support this sub type. Use one of [Upca.Upca, Upca.Upcap2, "
       "Upca.Upcap5"},
      {"barcodes.upce(1e300)",
       "[1,1] Upce does not support this sub type. Use one of [Upca.Upce, Upca.Upcep2, "
       "Upca.Upcep5"},
      {"barcodes.code128('fast')",
       "[1,1] bad argument #1 to 'code128' (number expected, got string)"},
      {"barcodes.ean(nil)", "[1,1] bad argument #1 to 'ean' (number expected, got nil)"},
  };
  // Comparing the whole list also proves that the refusal is the only message.
  for (const Case& c : cases) EXPECT_EQ(Run(c.script), Messages{c.message}) << c.script;
}

// The three rows describe the same sizes: 10 millimetres are 5000 bits, so one millimetre is 500
// bits, and 10 / 25.4 gives the 0.3937 inches. The long decimals appear because the values are
// held in single precision, where 0.1 prints as 0.10000000149012. In the later check, the default
// matrixsize 2570 is 10 * 256 + 10, the 10 x 10 symbol.
TEST_F(BarcodeLibraryTest, NewObjectsHoldTheDefaultsInTheUnitsInForce) {
  struct Case {
    const char* units;
    const char* values;  // linear height, width, linespace; DataMatrix height, linespace
  };
  const Case cases[] = {
      {"units.bits", "5000 15000 50 7500 50"},
      {"units.millimeters", "10 30 0.10000000149012 15 0.10000000149012"},
      {"units.inches",
       "0.39370077848434 1.1811023950577 0.0039370078593493 0.59055119752884 "
       "0.0039370078593493"},
  };
  // The DataMatrix constructor is given two arguments here, and its height and linespace must
  // still be the defaults.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string(kShow) + "setunits(" + c.units + ")\n" +
                  "local l = barcodes.code39() local d = barcodes.datamatrix(1, 2)\n"
                  "show(l.height, l.width, l.linespace, d.height, d.linespace)"),
              Messages{std::string("[2,-1]") + c.values})
        << c.units;
  }
  // Everything else does not depend on the units; the dot duration is a plain dwell.
  EXPECT_EQ(Run(std::string(kShow) +
                "setunits(units.millimeters) local l = barcodes.code39()\n"
                "show(l.text, l.hatchstyle, l.printratio, l.invert, l.quietzone, l.x, l.y,\n"
                "     l.elevation, l.angle)\n"
                "local d = barcodes.datamatrix()\n"
                "show(d.text, d.hatchstyle, d.matrixsize, d.format, d.autoexpand, d.invert,\n"
                "     d.quietzone, d.dotduration, d.x, d.y, d.elevation, d.angle)"),
            (Messages{"[2,-1]0 3 3 false false 0 0 0 0",
                      "[2,-1]0 3 2570 0 false false false 100 0 0 0 0"}));
}

TEST_F(BarcodeLibraryTest, MarkingHandsTheObjectsRecordToTheGenerator) {
  std::string trace = Trace(
      "setunits(units.bits) local l = barcodes.code39()\n"
      "l.Text = 'AB-12' l.HEIGHT = 4000.3 l.width = 9000 l.hatchstyle = 0.9 l.linespace = 25\n"
      "l.printratio = 2.5 l.invert = true l.quietzone = true image.barcode(l)\n"
      "local d = barcodes.datamatrix() d.text = 12345 d.format = datamatrixformat.industry\n"
      "d.matrixsize = datamatrixsize.S16x48 d.autoexpand = true d.hatchstyle = hatchstyle.helix\n"
      "image.barcode(d)");
  // An empty list shows that the script ran to its end without an error, so both objects were
  // marked before the trace is examined.
  EXPECT_EQ(messages_, Messages{});
  // Assigned numbers are rounded to single precision first: 4000.3 becomes 4000.300049.
  const char* kLinear =
      "lBarInfo->DataString = AB-12;\nlBarInfo->height = 4000.300049f;\n"
      "lBarInfo->width = 9000.000000f;\nlBarInfo->type = 1;\nlBarInfo->HatchingType = 0;\n"
      "lBarInfo->LineGap = 25.000000f;\nlBarInfo->InvertImage = 1;\n"
      "lBarInfo->PrintRatio = 2.500000f;\nlBarInfo->QuietZone = 1;\n"
      "lBarInfo->QuietZoneSize = 0;\nlBarInfo->BorderWidth = 0;\n";
  // The height of 7500 and the line gap of 50 are defaults, since the script leaves them alone.
  // The number 12345 arrives as text, helix as 5, and S16x48 as 16 * 256 + 48 = 4144.
  const char* kMatrix =
      "dmBarInfo->DataString = 12345;\ndmBarInfo->height = 7500.000000f;\n"
      "dmBarInfo->format = 1.000000f;\ndmBarInfo->HatchingType = 5;\n"
      "dmBarInfo->LineGap = 50.000000f;\ndmBarInfo->InvertImage = 0;\n"
      "dmBarInfo->MatrixSize = 4144;\ndmBarInfo->IsExpanding = 1;\n"
      "dmBarInfo->QuietZone = 0;\ndmBarInfo->QuietZoneSize = 50;\n"
      "dmBarInfo->BorderWidth = 0;\n";
  // The records are searched for as unbroken blocks, so the order of the fields matters, while
  // other trace text around them does not.
  EXPECT_TRUE(Contains(trace, kLinear)) << trace;
  EXPECT_TRUE(Contains(trace, kMatrix)) << trace;
}

// Single-precision members keep what single precision holds: 1e-50 becomes 0.
TEST_F(BarcodeLibraryTest, MembersAreReadAndWrittenWhateverTheCase) {
  // Shows which values are accepted without correction. An angle of 370 is not reduced, the text
  // '12.5' becomes a number for x, and -4.7 is cut towards zero to -4. The matrix size 8 * 256 +
  // 18.5 is read back as 2066, although 8 x 18 has no name, and format 7 is kept although no
  // enumeration member has that value. The number 3.5 is accepted as text.
  EXPECT_EQ(Run(std::string(kShow) +
                "setunits(units.bits) local l = barcodes.code128()\n"
                "l.TEXT = 'Grüße ✓ 😀' l.Height = 0.1 l.hatchStyle = -4.7 l.X = '12.5'\n"
                "l.y = -3 l.Angle = 370 l.elevation = 1e-50 l.Invert = true\n"
                "show(l.text, l.HEIGHT, l.hatchstyle, l.x, l.Y, l.angle, l.elevation, l.invert)\n"
                "local d = barcodes.datamatrix() d.MatrixSize = 8 * 256 + 18.5 d.Format = 7\n"
                "d.AutoExpand = true d.DotDuration = 0.25 d.text = 3.5\n"
                "show(d.matrixsize, d.format, d.autoexpand, d.dotduration, d.text)"),
            (Messages{"[2,-1]Grüße ✓ 😀 0.10000000149012 -4 12.5 -3 370 0 true",
                      "[2,-1]2066 7 true 0.25 3.5"}));
}

// Each case runs one faulty statement on a new object, then reads the common members back to show
// that they still hold their defaults. Reads of unknown members are covered as well as
// assignments.
TEST_F(BarcodeLibraryTest, BadMembersAndValuesAreRefusedAndChangeNothing) {
  struct Case {
    const char* object;  // constructor
    const char* statement;
    const char* message;
  };
  // The messages repeat the member name as the script spelled it, so 'Width' keeps its capital.
  // The NaN from 0/0 is refused as not positive. The two kinds of object refuse different names:
  // dotduration exists only on the DataMatrix, width and printratio only on the linear barcode.
  const Case cases[] = {
      {"code128", "o.height = 0", "'height' should be positive"},
      {"code128", "o.Width = -1", "'Width' should be positive"},
      {"code128", "o.linespace = 0/0", "'linespace' should be positive"},
      // Positive as a double, zero in single precision.
      {"code128", "o.printratio = 1e-50", "'printratio' should be positive"},
      {"datamatrix", "o.dotduration = 0", "'dotduration' should be positive"},
      {"code128", "o.height = 'tall'", "Bad argument to 'height', (value need to be a number)"},
      {"datamatrix", "o.angle = nil", "Bad argument to 'angle', (value need to be a number)"},
      {"code128", "o.x = true", "Bad argument to 'x', (value need to be a number)"},
      {"code128", "o.text = true", "Bad argument to 'text', (value need to be a string)"},
      {"datamatrix", "o.text = {}", "Bad argument to 'text', (value need to be a string)"},
      {"code128", "o.invert = 1", "Bad argument to 'invert', (value need to be a boolean)"},
      {"datamatrix", "o.QuietZone = 'yes'",
       "Bad argument to 'QuietZone', (value need to be a boolean)"},
      {"datamatrix", "o.autoexpand = nil",
       "Bad argument to 'autoexpand', (value need to be a boolean)"},
      {"code128", "o.hatchstyle = 'dot'",
       "Bad argument to 'hatchstyle', (value need to be a BarcodeHatchType)"},
      {"datamatrix", "o.matrixsize = {}",
       "Bad argument to 'matrixsize', (value need to be a MatrixDimension)"},
      {"datamatrix", "o.format = false",
       "Bad argument to 'format', (value need to be a CodeFormatType)"},
      {"code128", "o.dotduration = 5", "'dotduration' is not a member of 'Barcode'"},
      {"code128", "o.matrixsize = 2570", "'matrixsize' is not a member of 'Barcode'"},
      {"code128", "o.type = 8", "'type' is not a member of 'Barcode'"},
      {"datamatrix", "o.width = 5", "'width' is not a member of 'Datamatrix'"},
      {"datamatrix", "o.printratio = 2", "'printratio' is not a member of 'Datamatrix'"},
      {"code128", "local v = o.colour", "'colour' is not a member of 'Barcode'"},
      {"datamatrix", "local v = o[1]", "'1' is not a member of 'Datamatrix'"},
      {"datamatrix", "local v = o[true]", "'boolean' is not a member of 'Datamatrix'"},
  };
  for (const Case& c : cases) {
    std::string script = std::string(kShow) + "setunits(units.bits)\n" +
                         "local o = barcodes." + c.object + "()\n" +
                         "local ok, message = pcall(function() " + c.statement + " end)\n" +
                         "report(message)\n" +
                         "show(o.text, o.height, o.linespace, o.x, o.angle, o.invert,\n"
                         "     o.quietzone, o.hatchstyle)";
    // The first letter tells code128 from datamatrix and so selects the default height, 5000 or
    // 7500. The other values shown are the same for both.
    std::string unchanged = std::string("[2,-1]0 ") + (c.object[0] == 'c' ? "5000" : "7500") +
                            " 50 0 0 false false 3";
    // Expects exactly two messages in this order: the caught error, then the unchanged members.
    EXPECT_EQ(Run(script), (Messages{std::string("[2,-1]11: ") + c.message, unchanged}))
        << c.statement;
  }
}

// Reads the named values first, then tries names and assignments that must fail. Table names and
// ordinary members are found in any case used here, such as HatchStyle.Vertical. The sizes are
// rows * 256 + columns: S12x26 gives 12 * 256 + 26 = 3098 and S144x144 gives 37008.
TEST_F(BarcodeLibraryTest, EnumerationTables) {
  EXPECT_EQ(Run(std::string(kShow) +
                "show(hatchstyle.horizontal, HatchStyle.Vertical,\n"
                "     hatchstyle.horizontalserpentine, hatchstyle.verticalSerpentine,\n"
                "     hatchstyle.helix, hatchstyle.dot)\n"
                "show(datamatrixformat.default, datamatrixformat.industry,\n"
                "     DataMatrixFormat.Macro05, datamatrixformat.macro06)\n"
                "show(code128.code128, code128.code128a, Code128.Code128B, code128.code128c,\n"
                "     code93.code93, code93.code93fullascii)\n"
                "show(ean.ean8, ean.ean8p2, ean.ean8p5, ean.ean13, ean.ean13p2, ean.ean13p5,\n"
                "     upca.upca, upca.upcap2, upca.upcap5, upce.upce, upce.upcep2, upce.upcep5)\n"
                "show(datamatrixsize.S10x10, datamatrixsize.S16x48, datamatrixsize.s16x48,\n"
                "     DataMatrixSize.S12x26, datamatrixsize.S104x104, datamatrixsize.S144x144)"),
            (Messages{"[2,-1]0 1 2 3 5 6", "[2,-1]0 1 2 3", "[2,-1]0 1 2 3 0 1",
                      "[2,-1]0 1 2 3 4 5 0 1 2 0 1 2", "[2,-1]2570 4144 4144 3098 26728 37008"}));
  struct Case {
    const char* statement;
    const char* message;
  };
  // A new name assigned to an ordinary enumeration is reported as not a member, while
  // datamatrixsize calls any assigned name read only, even one it does not know. For sizes, the
  // cases cover a capital X, dimensions without a name, a wrong first letter, a name below the
  // shortest length and a number key. Keys are names, not values, so datamatrixsize[2570] fails
  // although S10x10 has that value.
  const Case cases[] = {
      {"local v = hatchstyle[4]", "'4' is not a member of 'HatchStyle'"},
      {"hatchstyle.cross = 7", "'cross' is not a member of 'HatchStyle'"},
      {"local v = ean.ean12", "'ean12' is not a member of 'Ean'"},
      {"local v = upce.upcap2", "'upcap2' is not a member of 'Upce'"},
      {"local v = datamatrixsize.S16X48", "'S16X48' is not a member of 'DataMatrixSize'"},
      {"local v = datamatrixsize.S8x18", "'S8x18' is not a member of 'DataMatrixSize'"},
      {"local v = datamatrixsize.S88x88", "'S88x88' is not a member of 'DataMatrixSize'"},
      {"local v = datamatrixsize.X10x10", "'X10x10' is not a member of 'DataMatrixSize'"},
      {"local v = datamatrixsize.S10x1", "'S10x1' is not a member of 'DataMatrixSize'"},
      {"local v = datamatrixsize[2570]", "'2570' is not a member of 'DataMatrixSize'"},
      {"datamatrixsize.S10x10 = 1", "'S10x10' is a read only member"},
      {"datamatrixsize.anything = 1", "'anything' is a read only member"},
  };
  for (const Case& c : cases) {
    // No pcall is used here, so the error ends the script and is the single message expected.
    EXPECT_EQ(Run(c.statement), Messages{std::string("[1,1] ") + c.message}) << c.statement;
  }
}

}  // namespace
}  // namespace vantrel
