// Public interface of libbarcodes: turns a text into the fill geometry of a barcode, a list of
// line segments or dots that, marked, fill the dark modules of the symbol.
//
// Two ways in:
//  - the record exports: fill a LinearBarcodeInfo or DataMatrixBarcodeInfo, call
//    GenerateLinearBarcode / GenerateDataMatrixBarcode, mark the result, FreeBarcodeData;
//  - the setter interface: InitBarcode, Set...() calls, GenerateVectorizedBarcode (or
//    GenerateBarcodeString + HatchBarcodeString), FreeBarcodeData.
// Both drive one library-wide BarcodeSettings block. Call InitBarcode before anything else.
//
// Coordinates are doubles in the caller's length unit, x to the right and y upwards, with the
// symbol's lower-left corner at (0, 0). Wide text is UTF-16, zero-terminated.
//
// Every failure is a null result; nothing is thrown across the boundary. The library is not
// thread-safe: callers serialise all use of it.
#ifndef BARCODES_BARCODES_H_
#define BARCODES_BARCODES_H_

#include <cstdint>

#if defined(BARCODES_BUILDING_LIBRARY)
#define BARCODES_EXPORT __attribute__((visibility("default")))
#else
#define BARCODES_EXPORT
#endif

// The records' 8-bit booleans: 0 is false, any other value true (a byte from any host is
// valid).
typedef uint8_t BarcodeFlag;

// Barcode type numbers (LinearBarcodeInfo::type, SetBarcodeType).
enum BarcodeType : int32_t {
  kBarcodeCodabar = 0,
  kBarcodeCode39 = 1,
  kBarcodeCode93 = 2,
  kBarcodeEan13 = 3,
  kBarcodeMsi = 4,
  kBarcodeCode128Auto = 5,
  kBarcodeCode128A = 6,
  kBarcodeCode128B = 7,
  kBarcodeCode128C = 8,
  kBarcodeUpcA = 9,
  kBarcodeUpcE = 10,
  kBarcodeCode11 = 11,
  kBarcodeEan8 = 12,
  kBarcodeUpcAAddOn2 = 13,
  kBarcodeUpcAAddOn5 = 14,
  kBarcodeEan13AddOn2 = 15,
  kBarcodeEan13AddOn5 = 16,
  kBarcodeEan8AddOn2 = 17,
  kBarcodeEan8AddOn5 = 18,
  kBarcodeUpcEAddOn2 = 19,
  kBarcodeUpcEAddOn5 = 20,
  kBarcodeInterleaved2of5 = 21,
  kBarcodeCode93FullAscii = 22,
};

// Hatching codes (HatchingType, SetHatchPattern). 4 and any unlisted value make no fill data.
enum HatchingCode : int32_t {
  kHatchHorizontal = 0,
  kHatchVertical = 1,
  kHatchHorizontalSerpentine = 2,
  kHatchVerticalSerpentine = 3,
  kHatchHelix = 5,
  kHatchDot = 6,
};

// DataMatrix code formats (DataMatrixBarcodeInfo::format, SetCodeFormat).
enum CodeFormat : int32_t {
  kCodeFormatDefault = 0,
  kCodeFormatIndustry = 1,  // FNC1 (232) after the first data character
  kCodeFormatMacro05 = 2,   // codeword 236 first
  kCodeFormatMacro06 = 3,   // codeword 237 first
};

// FillBufferInfo::FillingShapeType values.
enum FillingShape : int32_t {
  kFillSegments = 0,  // four doubles per segment: x1, y1, x2, y2
  kFillDots = 2,      // two doubles per dot: x, y
};

// A DataMatrix size request: (rows << 8) | columns. Any int32 value can be passed; only the
// sizes below name a symbol.
enum _matrixSize : int32_t {
  kMatrix10x10 = (10 << 8) | 10,
  kMatrix12x12 = (12 << 8) | 12,
  kMatrix14x14 = (14 << 8) | 14,
  kMatrix16x16 = (16 << 8) | 16,
  kMatrix18x18 = (18 << 8) | 18,
  kMatrix20x20 = (20 << 8) | 20,
  kMatrix22x22 = (22 << 8) | 22,
  kMatrix24x24 = (24 << 8) | 24,
  kMatrix26x26 = (26 << 8) | 26,
  kMatrix32x32 = (32 << 8) | 32,
  kMatrix36x36 = (36 << 8) | 36,
  kMatrix40x40 = (40 << 8) | 40,
  kMatrix44x44 = (44 << 8) | 44,
  kMatrix48x48 = (48 << 8) | 48,
  kMatrix52x52 = (52 << 8) | 52,
  kMatrix64x64 = (64 << 8) | 64,
  kMatrix72x72 = (72 << 8) | 72,
  kMatrix80x80 = (80 << 8) | 80,
  kMatrix88x88 = (88 << 8) | 88,
  kMatrix96x96 = (96 << 8) | 96,
  kMatrix104x104 = (104 << 8) | 104,
  kMatrix120x120 = (120 << 8) | 120,
  kMatrix132x132 = (132 << 8) | 132,
  kMatrix144x144 = (144 << 8) | 144,
  kMatrix8x18 = (8 << 8) | 18,
  kMatrix8x32 = (8 << 8) | 32,
  kMatrix12x26 = (12 << 8) | 26,
  kMatrix12x36 = (12 << 8) | 36,
  kMatrix16x36 = (16 << 8) | 36,
  kMatrix16x48 = (16 << 8) | 48,
};

// Filled by the caller, read by GenerateLinearBarcode. The record stays the caller's.
struct LinearBarcodeInfo {
  double height;              // the symbol spans y = 0 to height
  double width;               // total width including quiet zones: x = 0 to width
  int32_t type;               // BarcodeType
  const char16_t* DataString; // the text; at most 3119 UTF-16 units
  int32_t HatchingType;       // HatchingCode
  double LineGap;             // distance between hatch lines, > 0
  BarcodeFlag InvertImage;    // fill the light elements instead of the dark ones
  double PrintRatio;          // wide element width in narrow-element units
  BarcodeFlag QuietZone;      // add the symbology's light quiet zones at both ends
  int32_t QuietZoneSize;      // stored only
  int32_t BorderWidth;        // stored only
};

// Filled by the caller, read by GenerateDataMatrixBarcode. The record stays the caller's.
struct DataMatrixBarcodeInfo {
  double height;              // symbol height; modules are square, height / rows each
  int32_t format;             // CodeFormat
  const char16_t* DataString; // the text; at most 3116 UTF-16 units
  int32_t HatchingType;       // HatchingCode
  double LineGap;             // distance between hatch lines, > 0
  BarcodeFlag InvertImage;    // fill the light modules instead of the dark ones
  int32_t MatrixSize;         // _matrixSize: (rows << 8) | columns
  BarcodeFlag IsExpanding;    // allow a larger symbol when the data does not fit
  BarcodeFlag QuietZone;      // one light module on every side
  int32_t QuietZoneSize;      // stored only
  int32_t BorderWidth;        // stored only
};

// Made by the library, released with FreeBarcodeData.
struct FillBufferInfo {
  int32_t FillingShapeType; // FillingShape: segments, or dots for hatching code 6
  int32_t BufferLength;     // number of doubles in FilledArray
  double* FilledArray;      // coordinates in marking order; owned by the record and released
                            // only through FreeBarcodeData
  double SymbolHeight;      // linear: height; DataMatrix: height less two modules
  double SymbolWidth;       // linear: end of the last element less 20 modules;
                            // DataMatrix: end of a module row less two modules
};

// A DataMatrix module matrix, released with Free2DBarcodeStringResult. cells holds
// numrows * numcols characters, top row first, 'A' dark and 'a' light, plus a terminating zero;
// a null cells means no symbol could be made. The record is allocated with new, cells with
// new[].
struct TwoDStringResult {
  int32_t numrows;
  int32_t numcols;
  char* cells;
};

// Size of the settings' data-string buffer in UTF-16 units, terminator included.
inline constexpr int kDataStringCapacity = 3120;
// Longest DataMatrix text, in UTF-16 units.
inline constexpr int kMaxDataMatrixText = 3116;

// The library-wide settings every generation reads (one instance inside the library;
// InitBarcode resets it). Declared here because encoders and hosts share its meaning.
struct BarcodeSettings {
  char16_t data_string[kDataStringCapacity]; // always zero-terminated
  int32_t barcode_type;
  double module_width;     // stored only
  bool invert_image;
  double print_ratio;
  double line_gap;
  int32_t hatching_type;
  double height;
  double width;
  int32_t matrix_size;
  int32_t code_format;
  bool is_expanding;
  bool quiet_zone;
  int32_t quiet_zone_size; // stored only
  int32_t border_width;    // stored only
  double symbol_height;    // of the last vectorising
  double symbol_width;     // of the last vectorising
};

extern "C" {

// Resets every setting to its default: data "123", type 0 (Codabar), module width 2, no
// inversion, print ratio 3, line gap 0.0001, hatching 0, height 0.5, width 1, matrix 12 x 12,
// format 0, no expanding, no quiet zone, quiet zone size 1, border 0.
BARCODES_EXPORT void InitBarcode();

// Copies every field of *info into the settings, then generates as GenerateVectorizedBarcode.
// Null for a null record, a null or too long DataString, an unknown type, a text the
// symbology refuses, or no fill data. A null or too long DataString changes no setting.
BARCODES_EXPORT FillBufferInfo* GenerateLinearBarcode(const LinearBarcodeInfo* info);

// Checks the text length (at most 3116 units, else null and no setting changed), copies the
// record into the settings, encodes the matrix and hatches it row by row, bottom row first.
BARCODES_EXPORT FillBufferInfo* GenerateDataMatrixBarcode(const DataMatrixBarcodeInfo* info);

// Frees FilledArray and the record; null does nothing.
BARCODES_EXPORT void FreeBarcodeData(FillBufferInfo* info);

// The module string of the current settings ('A' narrow bar, 'B' wide bar, 'a' narrow space,
// 'b' wide space), or null. The caller releases it with FreeBarcodeString (or delete[]).
BARCODES_EXPORT char* GenerateBarcodeString();

// Vectorises and hatches a module string with the current settings; the string stays the
// caller's. Null for a null string or when no fill data results.
BARCODES_EXPORT FillBufferInfo* HatchBarcodeString(const char* modules);

// GenerateBarcodeString, then HatchBarcodeString on its result, then frees the string.
BARCODES_EXPORT FillBufferInfo* GenerateVectorizedBarcode();

// Releases a module string from GenerateBarcodeString; null does nothing.
BARCODES_EXPORT void FreeBarcodeString(char* modules);

BARCODES_EXPORT void SetModuleWidth(double width);
BARCODES_EXPORT void SetPrintRatio(double ratio);
BARCODES_EXPORT void SetImageInversionMode(BarcodeFlag invert);
BARCODES_EXPORT void SetBarcodeType(int32_t type);
// Copies the text into the settings; a null text or one longer than 3119 units is ignored.
BARCODES_EXPORT void SetDataString(const char16_t* text);
BARCODES_EXPORT void SetHatchPattern(double line_gap, int32_t hatching_type);
BARCODES_EXPORT void SetBarcodeSize(double width, double height);
// Stores the height as that whole number.
BARCODES_EXPORT void SetBarcodeHeight(int32_t height);
BARCODES_EXPORT void SetCodeFormat(int32_t format);

// Free cells and the record; null does nothing (and writes no trace).
BARCODES_EXPORT void Free2DBarcodeStringResult(TwoDStringResult* result);
BARCODES_EXPORT void FreePdf417BarcodeStringResult(TwoDStringResult* result);

// A new record with FillingShapeType 0, BufferLength 12345 and a null FilledArray, to check a
// host's view of the layout; free it with FreeBarcodeData.
BARCODES_EXPORT FillBufferInfo* TestStruct();

// Trace stream. The library never opens one by itself. OpenBarcodeTrace opens (truncating) the
// file at path as the trace stream, replacing and closing any earlier one; 1 on success, 0 on
// failure (then no trace stream is set). CloseBarcodeTrace flushes and closes it.
BARCODES_EXPORT int32_t OpenBarcodeTrace(const char* path);
BARCODES_EXPORT void CloseBarcodeTrace();

}  // extern "C"

// Stores the DataMatrix size request. A C++ function: its exported name encodes its signature.
BARCODES_EXPORT void SetMatrixsize(_matrixSize size);

#endif  // BARCODES_BARCODES_H_
