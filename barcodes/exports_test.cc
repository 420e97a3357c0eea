// The exports as a host drives them: settings that persist between calls, record copying,
// refused input, and the trace stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "barcodes/barcodes.h"
#include "barcodes/encoders.h"
#include "barcodes/settings.h"
#include "barcodes/testing/fill_data.h"
#include "barcodes/trace.h"

namespace barcodes {
namespace {

using testing::Coordinates;
using testing::Fill;

// Fields not named here are zero, so inversion and the quiet zone are off. The record keeps the
// caller's text pointer, so the text has to outlive the generating call.
LinearBarcodeInfo Code128Record(const char16_t* text) {
  LinearBarcodeInfo info{};
  info.height = 10;
  info.width = 100;
  info.type = kBarcodeCode128Auto;
  info.DataString = text;
  info.HatchingType = kHatchHorizontal;
  info.LineGap = 0.5;
  info.PrintRatio = 3;
  return info;
}

DataMatrixBarcodeInfo DataMatrixRecord(const char16_t* text) {
  DataMatrixBarcodeInfo info{};
  info.height = 5;
  info.DataString = text;
  info.HatchingType = kHatchDot;
  info.LineGap = 0.1;
  info.MatrixSize = kMatrix10x10;
  return info;
}

// Settings and trace stream belong to the library, not to a test. Each test therefore starts from
// the defaults and drops its stream at the end, so that no test depends on an earlier one.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitBarcode(); }
  void TearDown() override { SetTraceStream(nullptr); }

  // Starts a trace into a string; returns what the exports write to it.
  std::ostringstream* StartTrace() {
    auto stream = std::make_unique<std::ostringstream>();
    // The pointer is taken before ownership moves to the library. It stays usable until the stream
    // is replaced or closed, in TearDown at the latest.
    std::ostringstream* raw = stream.get();
    SetTraceStream(std::move(stream));
    return raw;
  }
};

TEST_F(ExportsTest, InitBarcodeSetsTheDefaults) {
  // These values differ from the defaults, so a reset that did nothing would be noticed.
  SetBarcodeType(7);
  SetPrintRatio(9);
  SetHatchPattern(1, 3);
  InitBarcode();
  const BarcodeSettings& s = LibrarySettings();
  EXPECT_EQ(std::u16string(s.data_string), u"123");
  EXPECT_EQ(s.barcode_type, kBarcodeCodabar);
  EXPECT_EQ(s.module_width, 2.0);
  EXPECT_FALSE(s.invert_image);
  EXPECT_EQ(s.print_ratio, 3.0);
  EXPECT_EQ(s.line_gap, 0.0001);
  EXPECT_EQ(s.hatching_type, kHatchHorizontal);
  EXPECT_EQ(s.height, 0.5);
  EXPECT_EQ(s.width, 1.0);
  // The matrix size packs rows and columns into one number: 12 * 256 + 12 = 3084.
  EXPECT_EQ(s.matrix_size, 3084);
  EXPECT_EQ(s.code_format, kCodeFormatDefault);
  EXPECT_FALSE(s.is_expanding);
  EXPECT_FALSE(s.quiet_zone);
  EXPECT_EQ(s.quiet_zone_size, 1);
  EXPECT_EQ(s.border_width, 0);
  EXPECT_EQ(s.symbol_height, 0.5);
  EXPECT_EQ(s.symbol_width, 1.0);
}

TEST_F(ExportsTest, DefaultsMakeCodabar123) {
  // No setter has run since the reset, so this hatches the defaults alone. The record below spells
  // out the same values and must give the same coordinates.
  Fill from_defaults(GenerateVectorizedBarcode());
  ASSERT_NE(from_defaults, nullptr);
  LinearBarcodeInfo info{};
  info.height = 0.5;
  info.width = 1.0;
  info.type = kBarcodeCodabar;
  info.DataString = u"123";
  info.HatchingType = kHatchHorizontal;
  info.LineGap = 0.0001;
  info.PrintRatio = 3;
  Fill from_record(GenerateLinearBarcode(&info));
  ASSERT_NE(from_record, nullptr);
  EXPECT_EQ(Coordinates(from_defaults.get()), Coordinates(from_record.get()));
  EXPECT_EQ(from_defaults->SymbolHeight, 0.5);
}

TEST_F(ExportsTest, DataMatrixIsHatchedRowByRowWithSquareModules) {
  for (bool quiet_zone : {false, true}) {
    DataMatrixBarcodeInfo dm = DataMatrixRecord(u"123456");
    dm.QuietZone = quiet_zone;
    Fill fill(GenerateDataMatrixBarcode(&dm));
    ASSERT_NE(fill, nullptr);

    // The generating call left the record's values in the settings, so encoding from them again
    // gives the matrix that was just hatched.
    TwoDStringResult* matrix = EncodeDataMatrix(LibrarySettings());
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(matrix->cells, nullptr);
    // The quiet zone adds one module on each side, making a 10x10 symbol 12 rows high.
    const int rows = quiet_zone ? 12 : 10;
    EXPECT_EQ(matrix->numrows, rows);
    // The cells are copied because the matrix is freed on the next line, while the count is needed
    // further down.
    const std::string cells(matrix->cells);
    Free2DBarcodeStringResult(matrix);

    // The height is divided over all rows, quiet zone included: 0.5 per module for 10 rows, 5/12
    // for 12.
    const double module = 5.0 / rows;
    EXPECT_EQ(fill->FillingShapeType, kFillDots);
    // Each dark module gives one dot, stored as two values, x and y.
    EXPECT_EQ(fill->BufferLength, 2 * static_cast<int>(std::count(cells.begin(), cells.end(), 'A')));
    // The reported size is two modules less than the whole matrix: 4 for ten rows of 0.5, with or
    // without the quiet zone subtracting the same two modules.
    EXPECT_DOUBLE_EQ(fill->SymbolHeight, 5 - 2 * module);
    EXPECT_DOUBLE_EQ(fill->SymbolWidth, rows * module - 2 * module);
    // Bottom row first: the first dot sits in the lowest row of modules.
    EXPECT_DOUBLE_EQ(fill->FilledArray[1], module / 2 + (quiet_zone ? module : 0));
  }
}

TEST_F(ExportsTest, SettersInterfaceAndRecordExportAgree) {
  SetDataString(u"ab12");
  SetBarcodeType(kBarcodeCode128Auto);
  SetBarcodeSize(100, 10);
  // The print ratio is not set because its default of 3 is also the record's value.
  SetHatchPattern(0.5, kHatchHorizontal);
  Fill from_setters(GenerateVectorizedBarcode());
  ASSERT_NE(from_setters, nullptr);

  LinearBarcodeInfo info = Code128Record(u"ab12");
  Fill from_record(GenerateLinearBarcode(&info));
  ASSERT_NE(from_record, nullptr);
  EXPECT_EQ(Coordinates(from_setters.get()), Coordinates(from_record.get()));
  EXPECT_EQ(from_record->SymbolHeight, 10);

  // The two-step form gives the same.
  char* modules = GenerateBarcodeString();
  ASSERT_NE(modules, nullptr);
  Fill two_step(HatchBarcodeString(modules));
  // Freeing the string before the comparison also shows that the fill does not depend on it.
  FreeBarcodeString(modules);
  EXPECT_EQ(Coordinates(two_step.get()), Coordinates(from_record.get()));
}

TEST_F(ExportsTest, RecordFieldsPersistIntoLaterSetterGenerations) {
  LinearBarcodeInfo info = Code128Record(u"1");
  info.PrintRatio = 2.5;
  info.InvertImage = 0xFF;  // any non-zero byte is true
  info.width = 4.5;
  info.height = 1;
  // The fill is dropped at once; the call is made for the settings it leaves behind.
  Fill(GenerateLinearBarcode(&info));
  // "A b A" is 4.5 modules only with the record's print ratio; inverted, the wide space fills.
  Fill fill(HatchBarcodeString("AbA"));
  ASSERT_NE(fill, nullptr);
  // The modules are 1 + 2.5 + 1 = 4.5 wide, so a width of 4.5 makes each module 1 and the space
  // runs from 1 to 3.5. A height of 1 with a line gap of 0.5 gives lines at 0 and 0.5, each stored
  // as x, y, x, y.
  EXPECT_EQ(Coordinates(fill.get()), (std::vector<double>{1, 0, 3.5, 0, 1, 0.5, 3.5, 0.5}));
}

TEST_F(ExportsTest, DataMatrixRecordLeavesTheLinearSettingsAlone) {
  // Each value differs from both the defaults and the Data Matrix record, so an unwanted overwrite
  // would show.
  SetBarcodeType(kBarcodeCode128B);
  SetPrintRatio(2.5);
  SetBarcodeSize(42, 3);
  DataMatrixBarcodeInfo dm = DataMatrixRecord(u"123456");
  dm.format = kCodeFormatIndustry;
  dm.IsExpanding = true;
  Fill(GenerateDataMatrixBarcode(&dm));
  const BarcodeSettings& s = LibrarySettings();
  EXPECT_EQ(s.barcode_type, kBarcodeCode128B);
  EXPECT_EQ(s.print_ratio, 2.5);
  EXPECT_EQ(s.width, 42);
  EXPECT_EQ(s.height, 5);  // copied from the record
  EXPECT_EQ(s.code_format, kCodeFormatIndustry);
  EXPECT_TRUE(s.is_expanding);

  // And the linear record leaves the matrix settings alone.
  LinearBarcodeInfo info = Code128Record(u"1");
  Fill(GenerateLinearBarcode(&info));
  EXPECT_EQ(s.matrix_size, kMatrix10x10);
  EXPECT_EQ(s.code_format, kCodeFormatIndustry);
  EXPECT_TRUE(s.is_expanding);
}

TEST_F(ExportsTest, UnknownTypesAndHatchCodesYieldNull) {
  // The list holds the number just above the highest linear type, 22, along with negative and
  // extreme values.
  for (int32_t type : {23, -1, 1000, INT32_MAX, INT32_MIN}) {
    LinearBarcodeInfo info = Code128Record(u"123");
    info.type = type;
    EXPECT_EQ(GenerateLinearBarcode(&info), nullptr) << type;
  }
  LinearBarcodeInfo info = Code128Record(u"123");
  // Code 4 lies between valid hatching codes but names no pattern, so a range check alone would
  // let it through.
  info.HatchingType = 4;
  EXPECT_EQ(GenerateLinearBarcode(&info), nullptr);
  // The same refusal has to come out of the setter interface, at the string step and through the
  // combined call.
  SetBarcodeType(23);
  EXPECT_EQ(GenerateBarcodeString(), nullptr);
  EXPECT_EQ(GenerateVectorizedBarcode(), nullptr);
  EXPECT_EQ(HatchBarcodeString(nullptr), nullptr);
}

TEST_F(ExportsTest, FillingShapeTypeFollowsTheHatchingCode) {
  // Code 4 is left out because it yields null, as the test above checks.
  for (int32_t style : {0, 1, 2, 3, 5, 6}) {
    LinearBarcodeInfo info = Code128Record(u"Code 128");
    info.HatchingType = style;
    Fill fill(GenerateLinearBarcode(&info));
    ASSERT_NE(fill, nullptr) << style;
    // Dots take two values each and segments four, so the shape type tells the host how to step
    // through the array.
    EXPECT_EQ(fill->FillingShapeType, style == 6 ? kFillDots : kFillSegments);
    EXPECT_EQ(fill->BufferLength % (style == 6 ? 2 : 4), 0);
  }
}

TEST_F(ExportsTest, RefusedRecordsChangeNoSetting) {
  // Sizes unlike the defaults and unlike the record's 100 by 10 make any partial copy visible.
  SetBarcodeSize(7, 8);
  EXPECT_EQ(GenerateLinearBarcode(nullptr), nullptr);
  LinearBarcodeInfo no_text = Code128Record(nullptr);
  EXPECT_EQ(GenerateLinearBarcode(&no_text), nullptr);
  // This many characters fill the buffer and leave no room for the terminator, so the text is one
  // too long.
  std::u16string too_long(kDataStringCapacity, u'A');
  LinearBarcodeInfo long_text = Code128Record(too_long.c_str());
  EXPECT_EQ(GenerateLinearBarcode(&long_text), nullptr);
  EXPECT_EQ(LibrarySettings().width, 7);
  EXPECT_EQ(LibrarySettings().height, 8);
  EXPECT_EQ(std::u16string(LibrarySettings().data_string), u"123");

  // The longest text the buffer holds is taken (and Code 128 keeps its first 79 characters).
  std::u16string longest(kDataStringCapacity - 1, u'A');
  LinearBarcodeInfo longest_text = Code128Record(longest.c_str());
  longest_text.type = kBarcodeCode128B;
  EXPECT_NE(Fill(GenerateLinearBarcode(&longest_text)), nullptr);
  EXPECT_EQ(std::u16string(LibrarySettings().data_string), longest);
}

TEST_F(ExportsTest, DataMatrixTextLengthIsCheckedBeforeAnySettingChanges) {
  std::u16string too_long(kMaxDataMatrixText + 1, u'1');
  DataMatrixBarcodeInfo dm = DataMatrixRecord(too_long.c_str());
  EXPECT_EQ(GenerateDataMatrixBarcode(&dm), nullptr);
  // The height is still the default, not the record's 5, which shows that the check ran before the
  // copying.
  EXPECT_EQ(LibrarySettings().height, 0.5);
  EXPECT_EQ(std::u16string(LibrarySettings().data_string), u"123");

  std::u16string longest(kMaxDataMatrixText, u'1');
  dm = DataMatrixRecord(longest.c_str());
  // The result is not examined: whether this much text fits the chosen matrix does not matter
  // here, as long as the text was accepted and stored.
  Fill(GenerateDataMatrixBarcode(&dm));
  EXPECT_EQ(LibrarySettings().height, 5);
  EXPECT_EQ(std::u16string(LibrarySettings().data_string), longest);

  EXPECT_EQ(GenerateDataMatrixBarcode(nullptr), nullptr);
  DataMatrixBarcodeInfo no_text = DataMatrixRecord(nullptr);
  EXPECT_EQ(GenerateDataMatrixBarcode(&no_text), nullptr);
}

// Feeds random mixtures of odd sizes, numbers and texts through the record export. The calls may
// refuse with null, but a fill that is returned must have coordinates and a shape type that
// matches them.
TEST_F(ExportsTest, UntrustedRecordValuesGiveNullOrWellFormedFills) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const double sizes[] = {kNan, kInf, -kInf, -1, 0, 1e-300, 1e300, 0.5, 10};
  const int32_t numbers[] = {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 22, 23, INT32_MAX};
  const std::u16string texts[] = {u"", u"1", u"12345", u"ab\tc", u"\xffff\xd800", u"Code 128", u"\u0141\u0130"};
  // The fixed seed makes a failing combination come back on the next run with the same library.
  std::mt19937 random(61);
  auto pick = [&random](const auto& values) {
    // Both bounds of the distribution are inclusive, hence the size less one.
    return values[std::uniform_int_distribution<size_t>(0, std::size(values) - 1)(random)];
  };
  for (int i = 0; i < 3000; ++i) {
    // The copy lives for the whole round, which keeps the pointer stored in the record valid
    // during the call.
    std::u16string text = pick(texts);
    LinearBarcodeInfo info{};
    info.height = pick(sizes);
    info.width = pick(sizes);
    info.type = pick(numbers);
    info.DataString = text.c_str();
    info.HatchingType = pick(numbers);
    info.LineGap = pick(sizes);
    info.InvertImage = static_cast<BarcodeFlag>(random());
    info.PrintRatio = pick(sizes);
    info.QuietZone = static_cast<BarcodeFlag>(random());
    Fill fill(GenerateLinearBarcode(&info));
    // Null is a proper answer to unusable values, so only returned fills are examined further.
    if (fill == nullptr) continue;
    ASSERT_GT(fill->BufferLength, 0);
    ASSERT_NE(fill->FilledArray, nullptr);
    EXPECT_EQ(fill->FillingShapeType, info.HatchingType == kHatchDot ? kFillDots : kFillSegments);
    EXPECT_EQ(fill->BufferLength % (info.HatchingType == kHatchDot ? 2 : 4), 0);
  }
}

TEST_F(ExportsTest, SetDataStringIgnoresNullAndOverlongTexts) {
  SetDataString(u"abc");
  SetDataString(nullptr);
  // One character more than the setter accepts; the null above and this text must both leave abc
  // in place.
  std::u16string too_long(kDataStringCapacity, u'x');
  SetDataString(too_long.c_str());
  EXPECT_EQ(std::u16string(LibrarySettings().data_string), u"abc");
}

TEST_F(ExportsTest, SimpleSettersStoreTheirValues) {
  SetBarcodeHeight(7);
  EXPECT_EQ(LibrarySettings().height, 7.0);
  SetMatrixsize(kMatrix12x26);
  // Rows come first in the packed number: 12 * 256 + 26 = 3098.
  EXPECT_EQ(LibrarySettings().matrix_size, 3098);
  SetModuleWidth(0.25);
  SetImageInversionMode(true);
  SetCodeFormat(kCodeFormatMacro06);
  EXPECT_EQ(LibrarySettings().module_width, 0.25);
  EXPECT_TRUE(LibrarySettings().invert_image);
  EXPECT_EQ(LibrarySettings().code_format, kCodeFormatMacro06);
}

TEST_F(ExportsTest, TestStructCarriesTheKnownMarkers) {
  FillBufferInfo* info = TestStruct();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FillingShapeType, 0);
  EXPECT_EQ(info->BufferLength, 12345);
  EXPECT_EQ(info->FilledArray, nullptr);
  // The free has to cope with a positive length and no array, and must trace 0 instead of reading
  // a first coordinate.
  FreeBarcodeData(info);
}

TEST_F(ExportsTest, TraceRecordsALinearGeneration) {
  std::ostringstream* trace = StartTrace();
  LinearBarcodeInfo info = Code128Record(u"12");
  info.PrintRatio = 3;
  // Non-zero values here make the two lines distinguishable from fields that were merely left at
  // zero.
  info.QuietZoneSize = 4;
  info.BorderWidth = 2;
  Fill fill(GenerateLinearBarcode(&info));
  ASSERT_NE(fill, nullptr);
  // The record is traced first, then the nested exports in the order they run. The modules are
  // start C, the pair 12, the check symbol and the stop pattern; the check value is (105 + 12) mod
  // 103 = 14.
  EXPECT_EQ(trace->str(),
            "\n\n"
            "LinearBarcodeInfo* lBarInfo = new LinearBarcodeInfo();\n"
            "lBarInfo->DataString = 12;\n"
            "lBarInfo->height = 10.000000f;\n"
            "lBarInfo->width = 100.000000f;\n"
            "lBarInfo->type = 5;\n"
            "lBarInfo->HatchingType = 0;\n"
            "lBarInfo->LineGap = 0.500000f;\n"
            "lBarInfo->InvertImage = 0;\n"
            "lBarInfo->PrintRatio = 3.000000f;\n"
            "lBarInfo->QuietZone = 0;\n"
            "lBarInfo->QuietZoneSize = 4;\n"
            "lBarInfo->BorderWidth = 2;\n"
            "GenerateLinearBarcode(lBarInfo);\n"
            "\n\n"
            "GenerateVectorizedBarcode();\n"
            "GenerateBarcodeString();\n"
            "HatchBarcodeString(AAaAaaAAAaaAaAAaaAAAaaAaaAAaaAAAaAAaaaAAAaAaAA);\n");
  // Clearing the text lets the next comparison cover the free alone.
  trace->str("");
  // Ownership is taken back from the holder so that the test can free the record itself without a
  // second free at the end.
  FillBufferInfo* raw = fill.release();
  // Both values are saved now because the record is gone once the free has traced it.
  const double first = raw->FilledArray[0];
  const int length = raw->BufferLength;
  FreeBarcodeData(raw);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "FillBufferInfo* barcodeInfo;\n"
                "barcodeInfo->FillingShapeType = 0;\n"
                "barcodeInfo->BufferLength = %d;\n"
                "barcodeInfo->FilledArray = %f;\n"
                "FreeBarcodeData(barcodeInfo);\n",
                length, first);
  EXPECT_EQ(trace->str(), expected);
}

TEST_F(ExportsTest, TraceRecordsARefusedDataMatrixRecordAndTheMatrixFrees) {
  std::ostringstream* trace = StartTrace();
  std::u16string too_long(kMaxDataMatrixText + 1, u'1');
  DataMatrixBarcodeInfo dm = DataMatrixRecord(too_long.c_str());
  dm.format = 2;
  // The call refuses the text, yet the whole record is expected in the trace, since tracing comes
  // before the check. The matrix size appears as 10 * 256 + 10 = 2570.
  EXPECT_EQ(GenerateDataMatrixBarcode(&dm), nullptr);
  EXPECT_EQ(trace->str(),
            "\n\n"
            "DataMatrixBarcodeInfo* dmBarInfo = new DataMatrixBarcodeInfo();\n"
            "dmBarInfo->DataString = " + std::string(kMaxDataMatrixText + 1, '1') + ";\n"
            "dmBarInfo->height = 5.000000f;\n"
            "dmBarInfo->format = 2.000000f;\n"
            "dmBarInfo->HatchingType = 6;\n"
            "dmBarInfo->LineGap = 0.100000f;\n"
            "dmBarInfo->InvertImage = 0;\n"
            "dmBarInfo->MatrixSize = 2570;\n"
            "dmBarInfo->IsExpanding = 0;\n"
            "dmBarInfo->QuietZone = 0;\n"
            "dmBarInfo->QuietZoneSize = 0;\n"
            "dmBarInfo->BorderWidth = 0;\n"
            "GenerateDataMatrixBarcode(dmBarInfo);\n"
            "\n\n");

  trace->str("");
  // The record and its cells are allocated the way the free releases them, with new and new[]. The
  // sides differ so that the column-first order in the last line shows.
  Free2DBarcodeStringResult(new TwoDStringResult{3, 4, new char[13]{}});
  // Null cells are allowed and still leave the full trace lines.
  FreePdf417BarcodeStringResult(new TwoDStringResult{5, 6, nullptr});
  EXPECT_EQ(trace->str(),
            "TwoDStringResult* stringResult;\n"
            "stringResult->numrows = 3\n"
            "stringResult->numcols = 4\n"
            "Free2DBarcodeStringResult(4,3);\n"
            "TwoDStringResult* stringResult;\n"
            "stringResult->numrows = 5\n"
            "stringResult->numcols = 6\n"
            "FreePdf417BarcodeStringResult(6,5);\n");
}

TEST_F(ExportsTest, TraceRecordsEverySetter) {
  std::ostringstream* trace = StartTrace();
  SetModuleWidth(0.25);
  SetPrintRatio(3);
  SetImageInversionMode(true);
  SetBarcodeType(22);
  // The trace is written in UTF-8: the accented letter becomes two bytes, and the last character,
  // a surrogate pair in UTF-16, becomes four.
  SetDataString(u"a\u00e9\U0001F600");
  SetHatchPattern(0.05, 5);
  SetBarcodeSize(30, 12.5);
  SetCodeFormat(1);
  SetMatrixsize(kMatrix16x48);
  // This setter takes a whole number, so its line has neither decimals nor the trailing f seen for
  // SetBarcodeSize.
  SetBarcodeHeight(9);
  EXPECT_EQ(trace->str(),
            "SetModuleWidth(0.250000f);\n"
            "SetPrintRatio(3.000000f);\n"
            "SetImageInversionMode(1);\n"
            "SetBarcodeType(22);\n"
            "SetDataString(a\xc3\xa9\xf0\x9f\x98\x80);\n"
            "SetHatchPattern(0.050000f,5);\n"
            "SetBarcodeSize(30.000000f,12.500000f);\n"
            "SetCodeFormat(1);\n"
            "SetMatrixsize(4144);\n"
            "SetBarcodeHeight(9);\n");
}

// Freeing null is harmless for each of the four frees, and none of them may leave a line for it.
TEST_F(ExportsTest, NullFreesDoNothingAndWriteNoTrace) {
  std::ostringstream* trace = StartTrace();
  FreeBarcodeData(nullptr);
  Free2DBarcodeStringResult(nullptr);
  FreePdf417BarcodeStringResult(nullptr);
  FreeBarcodeString(nullptr);
  EXPECT_EQ(trace->str(), "");
}

TEST_F(ExportsTest, NothingIsTracedWithoutAStream) {
  // The file trace goes where the host says; closing it stops the lines.
  std::string path = ::testing::TempDir() + "barcodes_trace.txt";
  ASSERT_EQ(OpenBarcodeTrace(path.c_str()), 1);
  SetBarcodeType(5);
  // Closing before the file is read makes sure the line has reached it. The setter after this must
  // add nothing.
  CloseBarcodeTrace();
  SetBarcodeType(6);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "SetBarcodeType(5);\n");
  std::remove(path.c_str());

  // A folder that does not exist makes the open fail. This and the null path both return 0 and
  // leave the library without a stream, as the last check confirms.
  EXPECT_EQ(OpenBarcodeTrace("/nonexistent-folder/trace.txt"), 0);
  EXPECT_EQ(OpenBarcodeTrace(nullptr), 0);
  EXPECT_FALSE(Tracing());
}

}  // namespace
}  // namespace barcodes
