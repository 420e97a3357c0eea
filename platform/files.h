// Files and folders of the controller's file system, kept under one host folder.
//
// Scripts name files by controller paths such as `\Disk\data\a.txt`. Every controller path lies
// under the controller root, the host folder named by the setting VANTREL_CONTROLLER_ROOT
// (default in the user's data folder; created, with the disk folder \Disk in it, when first
// needed). Both `\` and `/` separate names; empty names and `.` are skipped, and `..` drops the
// name before it but never climbs above the root, so no controller path reaches outside the root
// by its names. A relative path is read from the root, as the controller has no current folder.
// A path holding a zero byte names no file.
//
// Names are matched as the controller matches them, without regard to ASCII case: each name of a
// path that exists on the host is taken as the host spells it (the exact spelling when two host
// names differ in case only), and a name that does not exist yet, such as that of a file or
// folder being made, keeps the script's spelling.
// The wide-character functions take UTF-16 paths, the stream open takes the path bytes unchanged,
// as the controller's own services do.
#ifndef VANTREL_PLATFORM_FILES_H_
#define VANTREL_PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The error codes LastErrorCode() gives after a failed search step.
inline constexpr uint32_t kErrorNoMoreFiles = 18;  // the listing has no further entry
inline constexpr uint32_t kErrorReadFault = 30;    // the folder could not be read on

// A controller path taken apart.
struct ControllerPath {
  std::string normalised;  // `\` followed by the names joined with `\`; `\` for the root itself
  std::string host;        // where it lies on the host: the root, `/`, the host's names joined with `/`
};

// The controller root folder without trailing separators: the setting VANTREL_CONTROLLER_ROOT, or
// by default the user's data folder ($XDG_DATA_HOME or ~/.local/share) /vantrel/controller.
std::string ControllerRoot();

// Resolves path under root (ControllerRoot() for the one-argument form). Empty when the path holds
// a zero byte.
std::optional<ControllerPath> ResolveControllerPath(std::string_view path);
std::optional<ControllerPath> ResolveControllerPath(std::string_view path, std::string_view root);

// Whether path, normalised, lies in the protected folder `\Disk\Zel\` of the controller's own
// data: its upper-cased normalised text with a `\` appended holds `DISK\ZEL\` anywhere.
bool IsInProtectedFolder(std::string_view path);

// Opens the file at path with a C stream mode ("rb", "r+", "wb+", "a+", ...). Null on failure, and
// for a folder, which is not a file to the controller, with errno set to the reason. The caller
// owns the stream (fclose).
std::FILE* OpenControllerFile(std::string_view path, const char* mode);

// Deletes the file at path; false when it is missing, is a folder or cannot be deleted.
bool DeleteControllerFile(std::u16string_view path);

// Creates the folder at path; false when it exists already or its parent is missing.
bool CreateControllerFolder(std::u16string_view path);

// Removes the empty folder at path; false when it is missing, not empty, or the root itself.
bool RemoveControllerFolder(std::u16string_view path);

// One entry of a folder listing.
struct FolderEntry {
  std::u16string name;  // without the folder
  bool is_folder;       // a symbolic link is never a folder, so a walk never follows one
};

// The entries of one folder that match a pattern, in the order the host file system gives them
// ("." and ".." included, as the controller lists them). The pattern is the last name of the
// search: `*` matches any run of characters, `?` one, without regard to ASCII case; `*.*` is `*`.
class FolderSearch {
 public:
  FolderSearch() = default;
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;
  ~FolderSearch();

  // Starts the search "folder path, separator, pattern". False when nothing matches, the folder
  // is missing or cannot be read.
  bool Start(std::u16string_view search);

  // The next matching entry. False at the end of the listing (LastErrorCode() is
  // kErrorNoMoreFiles) or when the folder cannot be read on (another code).
  bool Next(FolderEntry* entry);

 private:
  bool ReadMatch(FolderEntry* entry);

  void* folder_ = nullptr;  // the open DIR
  std::string folder_path_;
  std::u16string pattern_;
  std::optional<FolderEntry> pending_;
};

// Whether name matches pattern as FolderSearch matches them.
bool MatchesFolderPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_FILES_H_
