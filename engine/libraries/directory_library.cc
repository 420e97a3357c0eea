#include "engine/libraries/directory_library.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/script_conventions.h"
#include "engine/libraries/array_types.h"
#include "engine/libraries/file_library.h"
#include "engine/libraries/script_owned.h"
#include "lua.hpp"
#include "lua/lvantrel.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/utf.h"

// The native functions read their arguments, hand the work to helpers that use C++ objects and
// return a plain outcome, and only then raise: script errors unwind with longjmp, past any
// destructor still alive.

namespace vantrel {
namespace {

constexpr const char* kPathTooLong = "Directory path is too long.";
constexpr const char* kDeleteFailed = "Delete failed due to an error occured";

// Longest paths, in bytes of the script's text (listings) or in UTF-16 units (the delete walk).
constexpr size_t kFilesPathLimit = 250;
constexpr size_t kFoldersPathLimit = 257;
constexpr size_t kWalkPathLimit = 257;
// The platform's longest search path, in UTF-16 units without the terminating zero.
constexpr size_t kSearchLimit = 259;

bool IsDotName(std::u16string_view name) { return name == u"." || name == u".."; }

bool IsProtected(std::u16string_view path) {
  std::optional<std::string> text = Utf16ToUtf8(path);
  return !text || IsInProtectedFolder(*text);  // a name that cannot be read is left alone
}

enum class ListingOutcome { kListed, kSearchTooLong, kFailed };

// Collects into names the entries of search that are folders (or are not), in listing order.
ListingOutcome ListFolder(std::string_view search_utf8, bool folders,
                          std::vector<std::string>* names) {
  std::u16string search = Utf8ToUtf16(search_utf8);
  if (search.size() > kSearchLimit) return ListingOutcome::kSearchTooLong;
  FolderSearch listing;
  if (!listing.Start(search)) return ListingOutcome::kListed;  // nothing found
  FolderEntry entry;
  while (listing.Next(&entry)) {
    if (entry.is_folder != folders || (folders && IsDotName(entry.name))) continue;
    std::optional<std::string> name = Utf16ToUtf8(entry.name);
    if (!name) return ListingOutcome::kFailed;
    names->push_back(std::move(*name));
  }
  return LastErrorCode() == kErrorNoMoreFiles ? ListingOutcome::kListed : ListingOutcome::kFailed;
}

// Lists path (argument 1) with pattern and pushes the names as a StringArray.
int PushListing(lua_State* L, const char* path, size_t length, std::string_view pattern,
                bool folders) {
  auto* names = PushScriptOwned<std::vector<std::string>>(L, "_directorylistingmeta");
  std::string* search = PushScriptOwned<std::string>(L, "_directorysearchmeta");
  search->assign(path, length).append("\\").append(pattern);
  switch (ListFolder(*search, folders, names)) {
    case ListingOutcome::kSearchTooLong:
      return RaiseScriptError(L, "Directory search path is too long.");
    case ListingOutcome::kFailed:
      return RaiseScriptError(L, "Could not complete the directory listing");
    case ListingOutcome::kListed:
      break;
  }
  StringArrayStorage* array = PushStringArray(L, static_cast<int32_t>(names->size()));
  for (size_t i = 0; i < names->size(); ++i) {
    const std::string& name = (*names)[i];
    if (!SetStringArrayElement(array, static_cast<int32_t>(i), name.data(), name.size())) {
      return RaiseScriptError(L, "Could not complete the directory listing");
    }
  }
  return 1;
}

int CreateFunction(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  if (IsInProtectedFolder(std::string_view(path, length))) {
    return RaiseScriptError(L, kProtectedFolderRefusal);
  }
  lua_pushboolean(L, CreateControllerFolder(Utf8ToUtf16(std::string_view(path, length))));
  return 1;
}

int GetFilesFunction(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  size_t pattern_length = 1;
  const char* pattern = luaL_optlstring(L, 2, "*", &pattern_length);
  if (length > kFilesPathLimit) return RaiseScriptError(L, kPathTooLong);
  return PushListing(L, path, length, std::string_view(pattern, pattern_length), false);
}

int GetDirectoriesFunction(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  if (length > kFoldersPathLimit) return RaiseScriptError(L, kPathTooLong);
  return PushListing(L, path, length, "*", true);
}

enum class Walk { kGoOn, kStop };

// Deletes what path holds, leaving what lies in the protected folder. Failures to delete single
// entries are passed over; a path beyond the limit or a listing that breaks off stops the walk.
Walk EmptyFolder(const std::u16string& path) {
  FolderSearch listing;
  if (!listing.Start(path + u"\\*")) return Walk::kGoOn;  // nothing to delete
  FolderEntry entry;
  while (listing.Next(&entry)) {
    if (IsDotName(entry.name)) continue;
    std::u16string child = path + u"\\" + entry.name;
    if (child.size() > kWalkPathLimit) return Walk::kStop;
    if (IsProtected(child)) continue;
    if (!entry.is_folder) {
      DeleteControllerFile(child);
      continue;
    }
    if (EmptyFolder(child) == Walk::kStop) return Walk::kStop;
    RemoveControllerFolder(child);
  }
  return LastErrorCode() == kErrorNoMoreFiles ? Walk::kGoOn : Walk::kStop;
}

bool DeleteTree(std::string_view path_utf8) {
  std::u16string path = Utf8ToUtf16(path_utf8);
  if (path.size() > kWalkPathLimit) return false;
  if (EmptyFolder(path) == Walk::kStop) return false;
  return RemoveControllerFolder(path);
}

bool RemoveFolder(std::string_view path) { return RemoveControllerFolder(Utf8ToUtf16(path)); }

int DeleteFunction(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  const bool recursive = lua_gettop(L) == 2 && luaL_checkboolean(L, 2);
  if (IsInProtectedFolder(std::string_view(path, length))) {
    return RaiseScriptError(L, kProtectedFolderRefusal);
  }
  if (length == 0) return RaiseScriptError(L, "Directory path is empty or it is not specified");
  if (recursive) {
    if (!DeleteTree(std::string_view(path, length))) return RaiseScriptError(L, kDeleteFailed);
  } else if (!RemoveFolder(std::string_view(path, length))) {
    return RaiseScriptError(L, "Delete failed. The directory may not empty");
  }
  return 0;
}

const luaL_Reg kDirectoryFunctions[] = {
    {"create", CreateFunction},
    {"getfiles", GetFilesFunction},
    {"getdirectories", GetDirectoriesFunction},
    {"delete", DeleteFunction},
    {nullptr, nullptr},
};

}  // namespace

void RegisterDirectoryLibrary(lua_State* L) {
  luaL_register(L, "directory", kDirectoryFunctions);
  lua_pop(L, 1);
}

}  // namespace vantrel
