// The library's exported functions: the record exports, the setter interface, the frees and
// their trace lines.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "barcodes/barcodes.h"
#include "barcodes/encoders.h"
#include "barcodes/fill_storage.h"
#include "barcodes/module_hatcher.h"
#include "barcodes/settings.h"
#include "barcodes/trace.h"

using barcodes::FlushTrace;
using barcodes::LibrarySettings;
using barcodes::Trace;
using barcodes::TraceCall;
using barcodes::TraceText;

namespace {

// Writes the record as C++ statements that would rebuild it and repeat the call. In "%ff" the
// second f is a literal suffix, so a height of 2.5 comes out as 2.500000f. The early return skips
// the text conversion when nothing is being traced.
void TraceLinearRecord(const LinearBarcodeInfo& info) {
  if (!barcodes::Tracing()) return;
  Trace("\n\n");
  Trace("LinearBarcodeInfo* lBarInfo = new LinearBarcodeInfo();\n");
  Trace("lBarInfo->DataString = %s;\n", TraceText(info.DataString).c_str());
  Trace("lBarInfo->height = %ff;\n", info.height);
  Trace("lBarInfo->width = %ff;\n", info.width);
  Trace("lBarInfo->type = %d;\n", info.type);
  Trace("lBarInfo->HatchingType = %d;\n", info.HatchingType);
  Trace("lBarInfo->LineGap = %ff;\n", info.LineGap);
  Trace("lBarInfo->InvertImage = %d;\n", info.InvertImage);
  Trace("lBarInfo->PrintRatio = %ff;\n", info.PrintRatio);
  Trace("lBarInfo->QuietZone = %d;\n", info.QuietZone);
  Trace("lBarInfo->QuietZoneSize = %d;\n", info.QuietZoneSize);
  Trace("lBarInfo->BorderWidth = %d;\n", info.BorderWidth);
  Trace("GenerateLinearBarcode(lBarInfo);\n");
  Trace("\n\n");
  // Flushed before the caller goes on to encode, so the record's lines are already out if
  // generation stops halfway.
  FlushTrace();
}

void TraceDataMatrixRecord(const DataMatrixBarcodeInfo& info) {
  if (!barcodes::Tracing()) return;
  Trace("\n\n");
  Trace("DataMatrixBarcodeInfo* dmBarInfo = new DataMatrixBarcodeInfo();\n");
  Trace("dmBarInfo->DataString = %s;\n", TraceText(info.DataString).c_str());
  Trace("dmBarInfo->height = %ff;\n", info.height);
  // The cast is needed because %f takes a double and format is an integer; format 2 is written as
  // 2.000000f.
  Trace("dmBarInfo->format = %ff;\n", static_cast<double>(info.format));
  Trace("dmBarInfo->HatchingType = %d;\n", info.HatchingType);
  Trace("dmBarInfo->LineGap = %ff;\n", info.LineGap);
  Trace("dmBarInfo->InvertImage = %d;\n", info.InvertImage);
  Trace("dmBarInfo->MatrixSize = %d;\n", info.MatrixSize);
  Trace("dmBarInfo->IsExpanding = %d;\n", info.IsExpanding);
  Trace("dmBarInfo->QuietZone = %d;\n", info.QuietZone);
  Trace("dmBarInfo->QuietZoneSize = %d;\n", info.QuietZoneSize);
  Trace("dmBarInfo->BorderWidth = %d;\n", info.BorderWidth);
  Trace("GenerateDataMatrixBarcode(dmBarInfo);\n");
  Trace("\n\n");
  FlushTrace();
}

// Shared by both 2D free exports, which differ only in the name traced. The counts are read before
// the record is deleted, and null cells, which mark a symbol that could not be made, pass through
// delete[] harmlessly.
void FreeTwoDResult(TwoDStringResult* result, const char* export_name) {
  if (result == nullptr) return;
  Trace("TwoDStringResult* stringResult;\n");
  Trace("stringResult->numrows = %d\n", result->numrows);
  Trace("stringResult->numcols = %d\n", result->numcols);
  // Columns come first here, unlike the two lines above: 8 rows and 18 columns end in (18,8).
  Trace("%s(%d,%d);\n", export_name, result->numcols, result->numrows);
  FlushTrace();
  delete[] result->cells;
  delete result;
}

// The length of a text to store, or -1 for a null text or one longer than limit units.
int StorableTextLength(const char16_t* text, int limit) {
  // Null gives -1 rather than 0, so that an empty text stays storable. A text of exactly limit
  // units passes; one unit more is refused.
  if (text == nullptr) return -1;
  const int length = barcodes::BoundedTextLength(text, limit);
  return length > limit ? -1 : length;
}

// Copies the fields that LinearBarcodeInfo and DataMatrixBarcodeInfo share into the settings;
// length is the DataString's, checked by StorableTextLength.
template <typename Record>
void StoreSharedFields(const Record& info, int length, BarcodeSettings* settings) {
  // The length must not be negative here, so both callers return on -1 first. Flags arrive as
  // integers, and any nonzero value counts as true.
  barcodes::StoreDataString(settings, info.DataString, length);
  settings->hatching_type = info.HatchingType;
  settings->line_gap = info.LineGap;
  settings->invert_image = info.InvertImage != 0;
  settings->quiet_zone = info.QuietZone != 0;
  settings->quiet_zone_size = info.QuietZoneSize;
  settings->border_width = info.BorderWidth;
}

}  // namespace

extern "C" {

// The setters and the record exports all write to this one settings object, and values stay until
// overwritten. Fields a record lacks, such as module_width for a linear one, keep what earlier
// calls left.
void InitBarcode() { barcodes::ResetSettings(&LibrarySettings()); }

FillBufferInfo* GenerateLinearBarcode(const LinearBarcodeInfo* info) {
  if (info == nullptr) return nullptr;
  TraceLinearRecord(*info);
  // Checked before anything is stored, so a refused record leaves the settings as they were,
  // though its trace has already been written.
  const int length = StorableTextLength(info->DataString, kDataStringCapacity - 1);
  if (length < 0) return nullptr;

  BarcodeSettings& settings = LibrarySettings();
  StoreSharedFields(*info, length, &settings);
  settings.height = info->height;
  settings.width = info->width;
  settings.barcode_type = info->type;
  settings.print_ratio = info->PrintRatio;
  // Takes no arguments: type, text and sizes reach the encoder and the hatcher through the
  // settings stored just above.
  return GenerateVectorizedBarcode();
}

FillBufferInfo* GenerateDataMatrixBarcode(const DataMatrixBarcodeInfo* info) {
  if (info == nullptr) return nullptr;
  TraceDataMatrixRecord(*info);
  const int length = StorableTextLength(info->DataString, kMaxDataMatrixText);
  if (length < 0) return nullptr;

  BarcodeSettings& settings = LibrarySettings();
  StoreSharedFields(*info, length, &settings);
  settings.height = info->height;
  settings.code_format = info->format;
  // Packed as (rows << 8) | columns, so 2570 asks for 10 x 10. That size holds 3 data codewords;
  // for 4, ChooseSymbol moves up to 12 x 12 when is_expanding is set and otherwise finds no
  // symbol.
  settings.matrix_size = info->MatrixSize;
  settings.is_expanding = info->IsExpanding != 0;

  TwoDStringResult* matrix = barcodes::EncodeDataMatrix(settings);
  FillBufferInfo* fill = nullptr;
  if (matrix != nullptr && matrix->cells != nullptr) {
    fill = barcodes::HatchModuleMatrix(*matrix, &settings);
  }
  // Runs on every path: a record with null cells still has to be released, and a null record is
  // ignored. It must follow the hatching, which reads the cells.
  Free2DBarcodeStringResult(matrix);
  return fill;
}

// Accepts a record without coordinates: the array is read only when it is non-null and the length
// is positive. The array must come from malloc and the record from new, as they are released
// differently.
void FreeBarcodeData(FillBufferInfo* info) {
  if (info == nullptr) return;
  // The pointer itself means nothing in a trace; the first coordinate identifies the data.
  double first = info->FilledArray != nullptr && info->BufferLength > 0 ? info->FilledArray[0] : 0.0;
  Trace("FillBufferInfo* barcodeInfo;\n");
  Trace("barcodeInfo->FillingShapeType = %d;\n", info->FillingShapeType);
  Trace("barcodeInfo->BufferLength = %d;\n", info->BufferLength);
  Trace("barcodeInfo->FilledArray = %f;\n", first);
  Trace("FreeBarcodeData(barcodeInfo);\n");
  FlushTrace();
  barcodes::ReleaseFillStorage(info->FilledArray);  // the hatcher's storage, see CoordinateList
  delete info;
}

// Returns null when the type has no linear encoder or the encoder refuses the text. Otherwise
// release() hands the array to the caller, who gives it back through FreeBarcodeString.
char* GenerateBarcodeString() {
  TraceCall("GenerateBarcodeString();\n");
  const BarcodeSettings& settings = LibrarySettings();
  std::unique_ptr<barcodes::BarcodeEncoder> encoder =
      barcodes::MakeLinearEncoder(settings.barcode_type, settings);
  if (encoder == nullptr) return nullptr;
  return encoder->GenerateModules().release();
}

FillBufferInfo* HatchBarcodeString(const char* modules) {
  // The substitute text is needed because %s must not be given a null pointer.
  TraceCall("HatchBarcodeString(%s);\n", modules != nullptr ? modules : "(null)");
  if (modules == nullptr) return nullptr;
  return barcodes::HatchModuleString(modules, &LibrarySettings());
}

FillBufferInfo* GenerateVectorizedBarcode() {
  TraceCall("GenerateVectorizedBarcode();\n");
  // Takes ownership of the raw string again, so it is deleted on both returns, after hatching has
  // read it.
  barcodes::ModuleString modules(GenerateBarcodeString());
  if (modules == nullptr) return nullptr;
  return HatchBarcodeString(modules.get());
}

void FreeBarcodeString(char* modules) { delete[] modules; }

void SetModuleWidth(double width) {
  TraceCall("SetModuleWidth(%ff);\n", width);
  LibrarySettings().module_width = width;
}

void SetPrintRatio(double ratio) {
  TraceCall("SetPrintRatio(%ff);\n", ratio);
  LibrarySettings().print_ratio = ratio;
}

void SetImageInversionMode(BarcodeFlag invert) {
  TraceCall("SetImageInversionMode(%d);\n", invert);
  LibrarySettings().invert_image = invert != 0;
}

void SetBarcodeType(int32_t type) {
  TraceCall("SetBarcodeType(%d);\n", type);
  LibrarySettings().barcode_type = type;
}

void SetDataString(const char16_t* text) {
  if (barcodes::Tracing()) TraceCall("SetDataString(%s);\n", TraceText(text).c_str());
  const int length = StorableTextLength(text, kDataStringCapacity - 1);
  // A refused text changes nothing: the previous data string stays and is what the next generation
  // encodes.
  if (length < 0) return;
  barcodes::StoreDataString(&LibrarySettings(), text, length);
}

void SetHatchPattern(double line_gap, int32_t hatching_type) {
  TraceCall("SetHatchPattern(%ff,%d);\n", line_gap, hatching_type);
  LibrarySettings().line_gap = line_gap;
  LibrarySettings().hatching_type = hatching_type;
}

void SetBarcodeSize(double width, double height) {
  TraceCall("SetBarcodeSize(%ff,%ff);\n", width, height);
  LibrarySettings().width = width;
  LibrarySettings().height = height;
}

// Writes the same field as SetBarcodeSize, so the later of the two calls decides the height.
void SetBarcodeHeight(int32_t height) {
  TraceCall("SetBarcodeHeight(%d);\n", height);
  LibrarySettings().height = height;
}

void SetCodeFormat(int32_t format) {
  TraceCall("SetCodeFormat(%d);\n", format);
  LibrarySettings().code_format = format;
}

void Free2DBarcodeStringResult(TwoDStringResult* result) {
  FreeTwoDResult(result, "Free2DBarcodeStringResult");
}

void FreePdf417BarcodeStringResult(TwoDStringResult* result) {
  FreeTwoDResult(result, "FreePdf417BarcodeStringResult");
}

// Returns a record with a length but no array. FreeBarcodeData can release it, since it tests the
// pointer before reading a coordinate.
FillBufferInfo* TestStruct() {
  auto* info = new FillBufferInfo{};
  info->FillingShapeType = kFillSegments;
  info->BufferLength = 12345;
  info->FilledArray = nullptr;
  return info;
}

// Returns 1 only when the file was opened, emptying any earlier content. A null path or a failed
// open returns 0 and also ends a trace already running.
int32_t OpenBarcodeTrace(const char* path) {
  if (path == nullptr) {
    barcodes::SetTraceStream(nullptr);
    return 0;
  }
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!file->is_open()) {
    barcodes::SetTraceStream(nullptr);
    return 0;
  }
  barcodes::SetTraceStream(std::move(file));
  return 1;
}

void CloseBarcodeTrace() { barcodes::SetTraceStream(nullptr); }

}  // extern "C"

// Stands after the extern "C" block, so that block does not give it C linkage as it does the
// functions above. The enum's value is stored as the packed rows and columns that SizeRequest
// takes apart.
void SetMatrixsize(_matrixSize size) {
  TraceCall("SetMatrixsize(%d);\n", static_cast<int>(size));
  LibrarySettings().matrix_size = size;
}
