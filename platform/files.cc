#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace vantrel {
namespace {

constexpr std::string_view kProtectedFolder = "DISK\\ZEL\\";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// The names of path after `.`, empty names and `..` are dealt with.
std::vector<std::string_view> PathNames(std::string_view path) {
  std::vector<std::string_view> names;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view name = path.substr(begin, end - begin);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    begin = end + 1;
  }
  return names;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// How the host folder spells name: name itself when it exists so; otherwise the entry that
// differs from it in ASCII case only (the first in byte order when several do). Empty when the
// folder holds neither or cannot be read.
std::string HostSpelling(const std::string& folder, std::string_view name) {
  std::string exact = folder + "/";
  exact.append(name);
  struct stat info;
  if (::lstat(exact.c_str(), &info) == 0) return std::string(name);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (EqualsIgnoringAsciiCase(candidate, name) && (found.empty() || candidate < found)) {
      found = candidate;
    }
  }
  ::closedir(dir);
  return found;
}

// The host path of names under root, each existing name spelt as the host spells it, as the
// controller's file system matches names without regard to case. From the first name that
// does not exist on, the script's spelling stays.
std::string HostPath(std::string_view root, const std::vector<std::string_view>& names) {
  std::string path(root == "/" ? "" : root);
  bool exists = true;
  for (std::string_view name : names) {
    std::string spelt = exists ? HostSpelling(path.empty() ? "/" : path, name) : "";
    exists = !spelt.empty();
    path += '/';
    path += exists ? spelt : std::string(name);
  }
  if (path.empty()) path.push_back('/');
  return path;
}

std::string Join(std::string_view first, const std::vector<std::string_view>& names,
                 char separator) {
  std::string text(first);
  for (std::string_view name : names) {
    text += separator;
    text.append(name);
  }
  return text;
}

// Creates the root and the folders above it when they are missing, with the controller's disk
// folder \Disk in it, so that a fresh setup has a controller file system to work in, as a new
// controller does. A root that exists is left as it is. Failures show in the operation that
// follows.
void EnsureRootExists(const std::string& root) {
  struct stat info;
  if (::stat(root.c_str(), &info) == 0) return;
  for (size_t at = 1; at <= root.size(); ++at) {
    if (at == root.size() || root[at] == '/') ::mkdir(root.substr(0, at).c_str(), 0700);
  }
  ::mkdir((root + "/Disk").c_str(), 0777);
}

std::optional<ControllerPath> ResolveWide(std::u16string_view path) {
  std::optional<std::string> utf8 = Utf16ToUtf8(path);
  if (!utf8) return std::nullopt;
  return ResolveControllerPath(*utf8);
}

bool FailWith(int error) {
  SetLastErrorCode(static_cast<uint32_t>(error));
  return false;
}

}  // namespace

// The user's own data folder, not a shared one such as /tmp: another user must not be able to
// create the controller file system first and read or plant the files that jobs use.
std::string DefaultControllerRoot() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    return std::string(data_home) + "/vantrel/controller";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/share/vantrel/controller";
  }
  return "/tmp/vantrel-controller-" + std::to_string(::getuid());
}

std::string ControllerRoot() {
  std::string root = GetSetting("CONTROLLER_ROOT", "");
  if (root.empty()) root = DefaultControllerRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::optional<ControllerPath> ResolveControllerPath(std::string_view path) {
  std::string root = ControllerRoot();
  EnsureRootExists(root);
  return ResolveControllerPath(path, root);
}

std::optional<ControllerPath> ResolveControllerPath(std::string_view path, std::string_view root) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> names = PathNames(path);
  ControllerPath resolved;
  resolved.normalised = Join("", names, '\\');
  if (resolved.normalised.empty()) resolved.normalised.push_back('\\');
  resolved.host = HostPath(root, names);
  return resolved;
}

bool IsInProtectedFolder(std::string_view path) {
  std::string text = Join("", PathNames(path), '\\');
  text += '\\';
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text.find(kProtectedFolder) != std::string::npos;
}

std::FILE* OpenControllerFile(std::string_view path, const char* mode) {
  std::optional<ControllerPath> resolved = ResolveControllerPath(path);
  if (!resolved) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* stream = std::fopen(resolved->host.c_str(), mode);
  if (stream == nullptr) return nullptr;
  struct stat info;
  if (::fstat(::fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

bool DeleteControllerFile(std::u16string_view path) {
  std::optional<ControllerPath> resolved = ResolveWide(path);
  if (!resolved) return FailWith(ENOENT);
  struct stat info;
  if (::lstat(resolved->host.c_str(), &info) != 0) return FailWith(errno);
  if (S_ISDIR(info.st_mode)) return FailWith(EISDIR);
  return ::unlink(resolved->host.c_str()) == 0 || FailWith(errno);
}

bool CreateControllerFolder(std::u16string_view path) {
  std::optional<ControllerPath> resolved = ResolveWide(path);
  if (!resolved) return FailWith(ENOENT);
  return ::mkdir(resolved->host.c_str(), 0777) == 0 || FailWith(errno);
}

bool RemoveControllerFolder(std::u16string_view path) {
  std::optional<ControllerPath> resolved = ResolveWide(path);
  if (!resolved) return FailWith(ENOENT);
  if (resolved->normalised == "\\") return FailWith(EACCES);
  return ::rmdir(resolved->host.c_str()) == 0 || FailWith(errno);
}

bool MatchesFolderPattern(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") pattern = u"*";
  // Greedy matching with one remembered star: linear in practice, never recursive.
  size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

FolderSearch::~FolderSearch() {
  if (folder_ != nullptr) ::closedir(static_cast<DIR*>(folder_));
}

bool FolderSearch::Start(std::u16string_view search) {
  if (folder_ != nullptr) {
    ::closedir(static_cast<DIR*>(folder_));
    folder_ = nullptr;
  }
  pending_.reset();
  size_t last = search.find_last_of(u"\\/");
  std::u16string_view folder = last == std::u16string_view::npos ? u"" : search.substr(0, last);
  pattern_ = search.substr(last == std::u16string_view::npos ? 0 : last + 1);
  std::optional<ControllerPath> resolved = ResolveWide(folder);
  if (!resolved) return FailWith(ENOENT);
  folder_path_ = resolved->host;
  DIR* dir = ::opendir(folder_path_.c_str());
  if (dir == nullptr) return FailWith(errno);
  folder_ = dir;
  FolderEntry first;
  if (!ReadMatch(&first)) {
    if (LastErrorCode() == kErrorNoMoreFiles) SetLastErrorCode(ENOENT);
    return false;
  }
  pending_ = std::move(first);
  return true;
}

bool FolderSearch::Next(FolderEntry* entry) {
  if (pending_) {
    *entry = std::move(*pending_);
    pending_.reset();
    return true;
  }
  if (folder_ == nullptr) return FailWith(kErrorNoMoreFiles);
  return ReadMatch(entry);
}

bool FolderSearch::ReadMatch(FolderEntry* entry) {
  DIR* dir = static_cast<DIR*>(folder_);
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(dir);
    if (found == nullptr) return FailWith(errno == 0 ? kErrorNoMoreFiles : kErrorReadFault);
    std::u16string name = Utf8ToUtf16(found->d_name);
    if (!MatchesFolderPattern(pattern_, name)) continue;
    struct stat info;
    bool is_folder = ::fstatat(::dirfd(dir), found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(info.st_mode);
    entry->name = std::move(name);
    entry->is_folder = is_folder;
    return true;
  }
}

}  // namespace vantrel
