#include "engine/extensions/barcode_marking.h"

#include <cstddef>
#include <cstdint>

#include "engine/core/float_conversion.h"
#include "engine/core/interrupts.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/barcode_objects.h"
#include "engine/geometry/transform.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/motion.h"
#include "formats/command_builder.h"
#include "formats/command_format.h"
#include "lua.hpp"
#include "platform/ticks.h"

namespace vantrel {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// Where the segment walk starts: no symbol begins there, so the first segment gets its jump.
constexpr float kNoPreviousEnd = 100000.0f;

void EmitSegments(const double* values, size_t count) {
  float previous_x = kNoPreviousEnd;
  float previous_y = kNoPreviousEnd;
  // A stop ends a large fill where it is; the raise waits for the fill to be released.
  for (size_t i = 0; i + 4 <= count && !StopIsRequested(); i += 4) {
    float x1 = static_cast<float>(values[i]);
    float y1 = static_cast<float>(values[i + 1]);
    float x2 = static_cast<float>(values[i + 2]);
    float y2 = static_cast<float>(values[i + 3]);
    if (x1 != previous_x || y1 != previous_y) JumpTo2D(x1, y1);
    MarkTo2D(x2, y2);
    previous_x = x2;
    previous_y = y2;
  }
}

void EmitDots(const double* values, size_t count, uint32_t duration) {
  CommandRecordBuffer dwell;
  size_t dwell_size = BuildLayoutB(&dwell, kCmdDwell, 0, duration);
  for (size_t i = 0; i + 2 <= count && !StopIsRequested(); i += 2) {
    JumpTo2D(static_cast<float>(values[i]), static_cast<float>(values[i + 1]));
    if (HardwareAtDesign(GetJobContext())) GetCommandStream().AppendRecord(dwell, dwell_size);
    YieldProcessor();
  }
}

// What the protected emission needs; plain data, as it crosses lua_cpcall.
struct FillMarking {
  const FillBufferInfo* fill;
  float dot_duration;
};

int EmitFillDataProtected(lua_State* L) {
  const auto* marking = static_cast<const FillMarking*>(lua_touserdata(L, 1));
  EmitFillData(*marking->fill, marking->dot_duration);
  return 0;
}

// Marks fill placed by placement, then releases it. The emission runs as a protected call: the
// send sequence's pause point may raise a script error (a stop, an interlock handler), and the
// saved transform and the fill data must not outlive the call whatever the script does with the
// error. The error is raised again once both are back.
int MarkAndRelease(lua_State* L, FillBufferInfo* fill, const BarcodePlacement& placement,
                   float dot_duration) {
  PushState();
  TranslateLocal(placement.x, placement.y, placement.elevation);
  Rotate(placement.angle * kRadiansPerDegree);
  FillMarking marking{fill, dot_duration};
  int status = lua_cpcall(L, EmitFillDataProtected, &marking);
  PopState();
  FreeBarcodeData(fill);
  if (status != 0) return lua_error(L);
  return 0;
}

int MarkLinear(lua_State* L, const LinearBarcodeObject& object) {
  if (object.info.HatchingType == kHatchDot) {
    return luaL_error(L, "Dot hatching is not supported with linear barcodes.");
  }
  if (object.info.QuietZone && !object.info.InvertImage) {
    return luaL_error(L, "Quiet zone can be enabled only if the barcode is inverted.");
  }
  FillBufferInfo* fill = GenerateLinearBarcode(&object.info);
  if (fill == nullptr) {
    return RaiseScriptError(L, "Invalid arguments. Check the barcode type and the text");
  }
  return MarkAndRelease(L, fill, object.placement, 0.0f);
}

int MarkDataMatrix(lua_State* L, const DataMatrixObject& object) {
  if (object.info.QuietZone && !object.info.InvertImage) {
    return luaL_error(L, "Quiet zone can be enabled only if the data matrix is inverted.");
  }
  FillBufferInfo* fill = GenerateDataMatrixBarcode(&object.info);
  if (fill == nullptr) {
    return RaiseScriptError(L,
                            "Invalid arguments. Check whether 'DataMatrixSize' is sufficient or "
                            "'AutoExpand' is set to true");
  }
  return MarkAndRelease(L, fill, object.placement, object.dot_duration);
}

}  // namespace

void EmitFillData(const FillBufferInfo& fill, float dot_duration) {
  if (fill.FilledArray == nullptr || fill.BufferLength <= 0) return;
  size_t count = static_cast<size_t>(fill.BufferLength);
  switch (fill.FillingShapeType) {
    case kFillSegments:
      EmitSegments(fill.FilledArray, count);
      break;
    case kFillDots:
      EmitDots(fill.FilledArray, count, TruncateToUint32(dot_duration));
      break;
    default:
      break;
  }
}

int ImageBarcodeFunction(lua_State* L) {
  if (lua_gettop(L) != 1) {
    return luaL_error(L, "Incorrect number of arguments for Image.Barcode()");
  }
  if (const LinearBarcodeObject* linear = ToLinearBarcode(L, 1)) return MarkLinear(L, *linear);
  if (const DataMatrixObject* matrix = ToDataMatrix(L, 1)) return MarkDataMatrix(L, *matrix);
  return 0;
}

}  // namespace vantrel
