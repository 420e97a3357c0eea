#include "engine/job/preload_library.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/nested_job_stack.h"
#include "engine/core/report_queue.h"
#include "engine/core/script_conventions.h"
#include "engine/extensions/static_vector_image.h"
#include "engine/job/nested_jobs.h"
#include "engine/libraries/script_owned.h"
#include "formats/coding.h"
#include "formats/package_reader.h"
#include "lua.hpp"
#include "platform/files.h"

// Script errors unwind with longjmp: what must be released whatever happens (an open stream, the
// text of a nested job's failure) lives in script-owned userdata, and C++ objects with
// destructors live only in functions that return before anything is raised.

namespace vantrel {
namespace {

constexpr char kJobObjectMeta[] = "_preloadedjobdatatablemeta";
constexpr char kImageObjectMeta[] = "_svidatausermeta";
// The file data userdata: the metatable tells the objects' data apart from anything a script
// stores in `_userdata` instead.
constexpr char kJobDataMeta[] = "_preloadedjobfileusermeta";
constexpr char kImageDataMeta[] = "_svifileusermeta";
constexpr char kStreamMeta[] = "_preloadstreamusermeta";
constexpr char kFailureMeta[] = "_preloadedjobfailureusermeta";

// The byte count in front of the file.
constexpr size_t kDataHeaderSize = 4;
constexpr size_t kMaxFileSize = UINT32_MAX - kDataHeaderSize;
constexpr size_t kProblemCapacity = 160;

struct StreamHolder {
  std::FILE* stream = nullptr;
  ~StreamHolder() { Close(); }
  void Close() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
  }
};

struct FileData {
  uint8_t* bytes;
  size_t size;
};

enum class LoadResult { kLoaded, kNotFound, kTooLarge };

// The size of an open stream, positioned back at its start; false when it cannot be told.
bool StreamSize(std::FILE* stream, size_t* size) {
  if (std::fseek(stream, 0, SEEK_END) != 0) return false;
  long end = std::ftell(stream);
  if (end < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return false;
  *size = static_cast<size_t>(end);
  return true;
}

// Reads the file at the path of argument 1 into a new data userdata with the metatable data_meta,
// left on the stack when the result is kLoaded; nothing is left otherwise.
LoadResult PushFileData(lua_State* L, const char* data_meta, FileData* data) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  auto* holder = PushScriptOwned<StreamHolder>(L, kStreamMeta);
  holder->stream = OpenControllerFile(std::string_view(path, length), "r+b");
  size_t size = 0;
  if (holder->stream == nullptr || !StreamSize(holder->stream, &size)) {
    holder->Close();
    lua_pop(L, 1);
    return LoadResult::kNotFound;
  }
  if (size > kMaxFileSize) {
    holder->Close();
    lua_pop(L, 1);
    return LoadResult::kTooLarge;
  }
  // Should the allocation fail, the holder's finaliser closes the stream.
  auto* block = static_cast<uint8_t*>(lua_newuserdata(L, kDataHeaderSize + size));
  // A file that shrank since its size was taken keeps what could be read.
  size_t read = std::fread(block + kDataHeaderSize, 1, size, holder->stream);
  holder->Close();
  EncodeFixed32(block, static_cast<uint32_t>(read));
  luaL_newmetatable(L, data_meta);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
  *data = {block + kDataHeaderSize, read};
  return LoadResult::kLoaded;
}

// The file data of the object that is the running closure's upvalue, pushed to keep it alive
// while it is played. Raises when the script replaced `_userdata`.
FileData PushObjectData(lua_State* L, const char* data_meta, const char* type_name) {
  lua_pushliteral(L, "_userdata");
  lua_rawget(L, lua_upvalueindex(1));
  auto* block = static_cast<uint8_t*>(ToScriptObject(L, -1, data_meta));
  size_t capacity = block != nullptr ? lua_objlen(L, -1) : 0;
  if (block == nullptr || capacity < kDataHeaderSize ||
      DecodeFixed32(block) > capacity - kDataHeaderSize) {
    luaL_error(L, "'_userdata' of this '%s' is not its file data", type_name);
  }
  return {block + kDataHeaderSize, DecodeFixed32(block)};
}

// Makes the table on top of the stack an object: `_userdata` (the value at data_index) and
// `execute`, closing over the table.
void MakeObject(lua_State* L, int data_index, lua_CFunction execute, const char* object_meta,
                const char* type_name) {
  lua_pushvalue(L, data_index);
  lua_setfield(L, -2, "_userdata");
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, execute, 1);
  lua_setfield(L, -2, "execute");
  MakeEnumTable(L, object_meta, type_name);
}

// Runs the package; on failure writes the outer script's error text to *failure.
bool RunPreloadedJob(const FileData& job, std::string* failure) {
  ScriptErrorRecord error;
  if (RunNestedJob(job.bytes, job.size, &error)) return true;
  const char* message = error.Message.get();
  const char* bracket = std::strchr(message, ']');
  failure->assign("Executing job failed. (Line : ");
  failure->append(error.Line);
  failure->append(", Message : ");
  failure->append(bracket != nullptr ? bracket + 1 : message);
  failure->append(")");
  return false;
}

int ExecutePreloadedJob(lua_State* L) {
  FileData job = PushObjectData(L, kJobDataMeta, "PreloadedJob");
  if (NestedJobDepth() >= kMaxNestedJobs) {
    return luaL_error(L, "Jobs cannot be nested more than %d levels deep",
                      static_cast<int>(kMaxNestedJobs));
  }
  auto* failure = PushScriptOwned<std::string>(L, kFailureMeta);
  if (!RunPreloadedJob(job, failure)) return RaiseScriptError(L, failure->c_str());
  return 0;
}

int ExecuteVectorImage(lua_State* L) {
  FileData image = PushObjectData(L, kImageDataMeta, "VectorImage");
  ReplayStaticVectorImage(L, image.bytes, image.size);
  return 0;
}

int PreloadJob(lua_State* L) {
  FileData data;
  LoadResult result = PushFileData(L, kJobDataMeta, &data);
  if (result == LoadResult::kNotFound) return RaiseScriptError(L, "Job file could not be found");
  if (result == LoadResult::kTooLarge || !PackageReader::IsPackageFile(data.bytes, data.size)) {
    return RaiseScriptError(L, "File is not in valid format.");
  }
  int data_index = lua_gettop(L);
  lua_newtable(L);
  MakeObject(L, data_index, ExecutePreloadedJob, kJobObjectMeta, "PreloadedJob");
  return 1;
}

int PreloadVectorImage(lua_State* L) {
  FileData data;
  LoadResult result = PushFileData(L, kImageDataMeta, &data);
  if (result == LoadResult::kNotFound) return RaiseScriptError(L, "Svi file could not be found");
  if (result == LoadResult::kTooLarge) {
    return RaiseScriptError(L, "File is not a Static Vector Image.");
  }
  UnscrambleStaticVectorImage(data.bytes, data.size);
  char problem[kProblemCapacity];
  switch (CheckStaticVectorImage(data.bytes, data.size, problem, sizeof problem)) {
    case SviCheck::kValid: break;
    case SviCheck::kNotAnImage: return RaiseScriptError(L, "File is not a Static Vector Image.");
    case SviCheck::kDamaged: {
      char message[kProblemCapacity + 40];
      std::snprintf(message, sizeof message, "Static Vector Image is damaged: %s", problem);
      return RaiseScriptError(L, message);
    }
  }
  int data_index = lua_gettop(L);
  lua_newtable(L);
  MakeObject(L, data_index, ExecuteVectorImage, kImageObjectMeta, "VectorImage");
  return 1;
}

const luaL_Reg kIoPreloadFunctions[] = {
    {"preloadjob", PreloadJob}, {"preloadvectorimage", PreloadVectorImage}, {nullptr, nullptr}};

}  // namespace

void RegisterPreloadFunctions(lua_State* L) {
  luaL_register(L, "io", kIoPreloadFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
