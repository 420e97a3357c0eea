/*
 * Creates, maps, lists and removes memory that processes share by name. OpenOrCreate turns an
 * empty name into an anonymous memfd and any other name, through PosixName, into a POSIX object;
 * the SharedSection it returns owns the descriptor. Map takes the size from the kernel, not from
 * the opener, and returns a SharedView that owns only its mapping and so can outlive the section.
 */
#include "platform/shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/last_error.h"

namespace vantrel {
namespace {

// Compared with the whole POSIX name, whose "/vantrel." takes 9 characters, so a section name can
// have up to 246 bytes.
constexpr size_t kMaxPosixName = 255;
constexpr char kPosixPrefix[] = "vantrel.";
// Where Linux keeps the POSIX shared-memory objects.
constexpr char kSharedMemoryFolder[] = "/dev/shm";

void SetErrnoError() { SetLastErrorCode(static_cast<uint32_t>(errno)); }

// Names that differ only in these characters share one object: "a/b" and "a\b" both give
// "/vantrel.a_b".
std::string PosixName(std::string_view name) {
  std::string posix = std::string("/") + kPosixPrefix;
  for (char c : name) posix.push_back(c == '/' || c == '\\' ? '_' : c);
  return posix;
}

// Opens an existing object, or creates it at its full size. O_EXCL tells which happened, so
// that only the creator sizes the object.
int OpenOrCreateObject(const std::string& posix_name, size_t size, bool* created) {
  int fd = ::shm_open(posix_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      // Must come before the clean-up calls, which may overwrite errno.
      SetErrnoError();
      ::close(fd);
      ::shm_unlink(posix_name.c_str());
      return -1;
    }
    *created = true;
    return fd;
  }
  if (errno != EEXIST) {
    SetErrnoError();
    return -1;
  }
  // Without O_CREAT, so if the name was removed since the first attempt this fails instead of
  // making an object that nobody sizes.
  fd = ::shm_open(posix_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) SetErrnoError();
  *created = false;
  return fd;
}

int CreatePrivateObject(size_t size) {
  int fd = ::memfd_create("vantrel.section", MFD_CLOEXEC);
  if (fd < 0) {
    SetErrnoError();
    return -1;
  }
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetErrnoError();
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::vector<std::string> ListSharedSections(std::string_view prefix) {
  std::vector<std::string> names;
  // Folder entries have no leading slash, so it is dropped: prefix "test\left." looks for
  // "vantrel.test_left.".
  std::string wanted = PosixName(prefix).substr(1);
  DIR* folder = ::opendir(kSharedMemoryFolder);
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    std::string_view file = entry->d_name;
    if (file.substr(0, wanted.size()) == wanted) {
      // sizeof counts the closing zero, so 9 - 1 = 8 characters are cut.
      names.emplace_back(file.substr(sizeof kPosixPrefix - 1));
    }
  }
  ::closedir(folder);
  return names;
}

std::string SharedSectionSystemName(std::string_view name) { return PosixName(name); }

bool RemoveSharedSection(std::string_view name) {
  if (name.empty() || ::shm_unlink(PosixName(name).c_str()) != 0) {
    SetLastErrorCode(name.empty() ? kErrorInvalidParameter : static_cast<uint32_t>(errno));
    return false;
  }
  return true;
}

std::unique_ptr<SharedSection> SharedSection::OpenOrCreate(std::string_view name, size_t size) {
  // A zero byte would end the C string early, and "a\0b" would open section "a".
  if (size == 0 || name.find('\0') != std::string_view::npos) {
    SetLastErrorCode(kErrorInvalidParameter);
    return nullptr;
  }
  if (name.empty()) {
    int fd = CreatePrivateObject(size);
    if (fd < 0) return nullptr;
    // The empty POSIX name tells the destructor that there is no name to unlink, although created
    // is true.
    return std::unique_ptr<SharedSection>(new SharedSection(fd, "", true));
  }
  std::string posix_name = PosixName(name);
  if (posix_name.size() > kMaxPosixName) {
    SetLastErrorCode(ENAMETOOLONG);
    return nullptr;
  }
  bool created = false;
  int fd = OpenOrCreateObject(posix_name, size, &created);
  if (fd < 0) return nullptr;
  return std::unique_ptr<SharedSection>(new SharedSection(fd, posix_name, created));
}

SharedSection::SharedSection(int fd, std::string posix_name, bool created)
    : fd_(fd), posix_name_(std::move(posix_name)), created_(created) {}

SharedSection::~SharedSection() {
  ::close(fd_);
  // Only the creator unlinks; another opener closing first must leave the name usable.
  if (created_ && !posix_name_.empty()) ::shm_unlink(posix_name_.c_str());
}

std::unique_ptr<SharedView> SharedSection::Map() const {
  struct stat info;
  if (::fstat(fd_, &info) != 0) {
    SetErrnoError();
    return nullptr;
  }
  // An object has size 0 until its creator has sized it, and mmap refuses a length of 0.
  if (info.st_size <= 0) {
    SetLastErrorCode(kErrorInvalidParameter);
    return nullptr;
  }
  size_t size = static_cast<size_t>(info.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) {
    SetErrnoError();
    return nullptr;
  }
  return std::make_unique<SharedView>(data, size);
}

SharedView::~SharedView() { ::munmap(data_, size_); }

}  // namespace vantrel
