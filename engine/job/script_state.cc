// The registration list of the script state. The order is fixed: later builders may rely on what
// earlier ones registered, and libraries that share a global table join it in this order. Each
// library adds its line at its place when it is built; until then it is simply absent.
#include "engine/job/script_state.h"

#include "engine/core/interrupts.h"
#include "engine/core/report_queue.h"
#include "engine/core/script_memory.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/barcode_library.h"
#include "engine/extensions/barcode_marking.h"
#include "engine/extensions/motf_library.h"
#include "engine/extensions/text_library.h"
#include "engine/extensions/text_marking.h"
#include "engine/geometry/image_library.h"
#include "engine/geometry/image_scanning.h"
#include "engine/geometry/laser_library.h"
#include "engine/geometry/transform_library.h"
#include "engine/job/job_framing.h"
#include "engine/job/preload_library.h"
#include "engine/libraries/array_library.h"
#include "engine/libraries/bitconverter_library.h"
#include "engine/libraries/bitop_library.h"
#include "engine/libraries/chunk_loading.h"
#include "engine/libraries/counter_library.h"
#include "engine/libraries/directory_library.h"
#include "engine/libraries/file_library.h"
#include "engine/libraries/io_library.h"
#include "engine/libraries/io_tables.h"
#include "engine/libraries/network_library.h"
#include "engine/libraries/serial_library.h"
#include "engine/libraries/stopwatch_library.h"
#include "engine/libraries/string_library.h"
#include "engine/libraries/system_library.h"
#include "engine/libraries/time_library.h"
#include "lua.hpp"
#include "lua/lvantrel.h"

namespace vantrel {
namespace {

// Opens a library of the language the way its own initialiser does: as a called function.
void OpenLanguageLibrary(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

int LaserSignalOn(lua_State*) {
  AppendLaserSignal(true);
  return 0;
}

int LaserSignalOff(lua_State*) {
  AppendLaserSignal(false);
  return 0;
}

void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushcfunction(L, function);
  lua_setglobal(L, name);
}

// Fills a new state; a protected call, as the state's memory is limited.
int RegisterVocabulary(lua_State* L) {

  // Enumeration tables: units, filemode, fileseek, encoding.
  RegisterRuntimeEnumerations(L);

  // Libraries, each a global table: image, io, system, barcodes, stopwatch, array, network,
  // string, directory, file.
  const luaL_Reg image_marking_functions[] = {
      {"text", ImageTextFunction},
      {"barcode", ImageBarcodeFunction},
  };
  RegisterImageLibrary(L, image_marking_functions);
  RegisterImageTransformFunctions(L);
  RegisterIoLibrary(L);
  RegisterSerialFunctions(L);
  RegisterPreloadFunctions(L);
  RegisterSystemLibrary(L);
  RegisterBarcodesLibrary(L);
  RegisterStopwatchLibrary(L);
  RegisterArrayLibrary(L);
  RegisterNetworkLibrary(L);
  RegisterStringLibrary(L);
  RegisterDirectoryLibrary(L);
  RegisterFileLibrary(L);

  // The language's math and base libraries (with the base library's loaders replaced by ones
  // that take text chunks and controller paths only), then bitconverter.
  OpenLanguageLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  OpenLanguageLibrary(L, luaopen_base, "");
  RegisterChunkLoadingFunctions(L);
  RegisterBitConverterLibrary(L);

  lua_pushcfunction(L, luaopen_InternalsForVantrel);
  lua_call(L, 0, 0);

  // Global functions: settransform, scanvectorimage, scanrasterimage, datetime, report, sleep,
  // setunits, startlogging, _lasersignalon, _lasersignaloff.
  SetGlobalFunction(L, "settransform", SetTransformFunction);
  SetGlobalFunction(L, "scanvectorimage", ScanVectorImageFunction);
  SetGlobalFunction(L, "scanrasterimage", ScanRasterImageFunction);
  SetGlobalFunction(L, "datetime", DateTimeFunction);
  SetGlobalFunction(L, "report", ReportFunction);
  SetGlobalFunction(L, "sleep", SleepFunction);
  SetGlobalFunction(L, "setunits", SetUnitsFunction);
  SetGlobalFunction(L, "startlogging", StartLoggingFunction);
  SetGlobalFunction(L, "_lasersignalon", LaserSignalOn);
  SetGlobalFunction(L, "_lasersignaloff", LaserSignalOff);

  // Tables built last: text, the barcode enumerations, the serial-port tables, bitop,
  // bitconverter again, laser, pin / port / trigger / interlocks, Motf.
  RegisterTextTables(L);
  RegisterBarcodeTables(L);
  RegisterSerialTables(L);
  RegisterBitopLibrary(L);
  RegisterBitConverterLibrary(L);
  RegisterLaserTable(L);
  RegisterIoTables(L);
  RegisterMotfTables(L);

  // Additions to the vocabulary: counter.
  RegisterCounterLibrary(L);
  return 0;
}

}  // namespace

lua_State* BuildScriptState() {
  lua_State* L = NewCountedScriptState();
  if (L == nullptr) return nullptr;
  WatchScriptThreads();
  // The vocabulary is all live data: collecting while it is built finds nothing to free.
  lua_gc(L, LUA_GCSTOP, 0);
  if (lua_cpcall(L, RegisterVocabulary, nullptr) != 0) {
    lua_close(L);
    return nullptr;
  }
  lua_gc(L, LUA_GCRESTART, 0);
  return L;
}

}  // namespace vantrel
