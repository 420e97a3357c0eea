// libbarcodes through its three ways in: the linear and DataMatrix records, the setter interface
// with any sequence of calls, and the hatching of any module string. Oracle: a result holds a
// whole number of segments or dots, its array has every double it counts, plain settings give
// finite coordinates, and a generated module string holds only the four module letters.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "barcodes/barcodes.h"
#include "fuzz/fuzz_check.h"

namespace {

using vantrel::fuzz::InputReader;

// A text of up to 4095 units, past every limit of the library.
std::u16string Text(InputReader& input) { return input.Text(input.U16() % 4096); }

// A double that is mostly a plain number and now and then any bits at all (then *plain becomes
// false: a finite number that large may overflow the coordinates).
double Number(InputReader& input, bool* plain) {
  uint8_t kind = input.Byte();
  if (kind < 0xE0) return (kind % 64 + 1) / 16.0;
  *plain = false;
  return input.F64();
}

void CheckFill(FillBufferInfo* fill, bool plain_settings) {
  if (fill == nullptr) return;
  int stride = fill->FillingShapeType == kFillDots ? 2 : 4;
  FUZZ_CHECK(fill->FillingShapeType == kFillDots || fill->FillingShapeType == kFillSegments,
             "a fill is segments or dots");
  FUZZ_CHECK(fill->BufferLength >= 0 && fill->BufferLength % stride == 0,
             "a fill holds whole segments or dots");
  FUZZ_CHECK(fill->BufferLength == 0 || fill->FilledArray != nullptr, "a fill has its array");
  for (int32_t i = 0; i < fill->BufferLength; ++i) {  // every double is read, so ASan sees them
    bool finite = std::isfinite(fill->FilledArray[i]);
    FUZZ_CHECK(finite || !plain_settings, "plain settings give finite coordinates");
  }
  FreeBarcodeData(fill);
}

void CheckModules(char* modules) {
  if (modules == nullptr) return;
  for (const char* c = modules; *c != 0; ++c) {
    FUZZ_CHECK(std::strchr("ABab", *c) != nullptr, "a module string holds only module letters");
  }
  FreeBarcodeString(modules);
}

void Records(InputReader& input, bool matrix) {
  bool plain = true;
  double height = Number(input, &plain), width = Number(input, &plain);
  double gap = Number(input, &plain) / 4, ratio = Number(input, &plain);
  int32_t type = static_cast<int8_t>(input.Byte());
  int32_t hatching = static_cast<int8_t>(input.Byte());
  uint8_t flags = input.Byte();
  int32_t size = input.Byte() % 2 ? static_cast<int32_t>(input.U32())
                                  : (input.Byte() % 150) << 8 | input.Byte() % 150;
  std::u16string text = Text(input);
  if (matrix) {
    DataMatrixBarcodeInfo info{height, type, text.c_str(), hatching, gap,
                               static_cast<BarcodeFlag>(flags & 1), size,
                               static_cast<BarcodeFlag>(flags & 2),
                               static_cast<BarcodeFlag>(flags & 4), 1, 0};
    CheckFill(GenerateDataMatrixBarcode(&info), plain);
  } else {
    LinearBarcodeInfo info{height, width, type, text.c_str(), hatching, gap,
                           static_cast<BarcodeFlag>(flags & 1), ratio,
                           static_cast<BarcodeFlag>(flags & 2), 1, 0};
    CheckFill(GenerateLinearBarcode(&info), plain);
  }
}

void Setters(InputReader& input) {
  bool plain = true;
  auto number = [&] { return Number(input, &plain); };
  for (int calls = input.Byte() % 12; calls > 0; --calls) {
    switch (input.Byte() % 11) {
      case 0: SetModuleWidth(number()); break;
      case 1: SetPrintRatio(number()); break;
      case 2: SetImageInversionMode(input.Byte()); break;
      case 3: SetBarcodeType(static_cast<int8_t>(input.Byte())); break;
      case 4: SetDataString(Text(input).c_str()); break;
      case 5: {
        double gap = number() / 4;
        SetHatchPattern(gap, static_cast<int8_t>(input.Byte()));
        break;
      }
      case 6: { double w = number(); SetBarcodeSize(w, number()); break; }
      case 7:
        if (input.Byte() & 1) {
          SetBarcodeHeight(static_cast<int32_t>(input.U32()));
          plain = false;
        } else {
          SetBarcodeHeight(input.Byte() % 8);
        }
        break;
      case 8: SetCodeFormat(static_cast<int8_t>(input.Byte())); break;
      case 9: SetMatrixsize(static_cast<_matrixSize>(input.U32())); break;
      case 10: SetDataString(nullptr); break;
    }
  }
  CheckModules(GenerateBarcodeString());
  CheckFill(GenerateVectorizedBarcode(), plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader input(data, size);
  InitBarcode();
  // The default line gap of 0.0001 fills an inch-high symbol with ten thousand lines per bar: a
  // coarser one keeps the runs fast, and the input sets its own often enough.
  SetHatchPattern(1.0 / 64, kHatchHorizontal);
  switch (input.Byte() % 4) {
    case 0: Records(input, false); break;
    case 1: Records(input, true); break;
    case 2: Setters(input); break;
    case 3: {
      bool plain = true;
      SetHatchPattern(Number(input, &plain) / 4, static_cast<int8_t>(input.Byte()));
      std::span<const uint8_t> rest = input.Rest();
      std::string modules(rest.begin(), rest.end());
      CheckFill(HatchBarcodeString(modules.c_str()), false);
    }
  }
  return 0;
}
