// A fresh controller root for tests of the file code: a temporary host folder that
// VANTREL_CONTROLLER_ROOT names while the object lives, removed with all it holds afterwards.
#ifndef VANTREL_PLATFORM_TESTING_CONTROLLER_ROOT_H_
#define VANTREL_PLATFORM_TESTING_CONTROLLER_ROOT_H_

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vantrel::testing {

class ControllerRoot {
 public:
  ControllerRoot() {
    char folder[] = "/tmp/vantrel-root-XXXXXX";
    if (::mkdtemp(folder) != nullptr) path_ = folder;
    ::setenv("VANTREL_CONTROLLER_ROOT", path_.c_str(), 1);
  }
  ~ControllerRoot() {
    ::unsetenv("VANTREL_CONTROLLER_ROOT");
    if (!path_.empty()) {
      ::nftw(
          path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); },
          16, FTW_DEPTH | FTW_PHYS);
    }
  }
  ControllerRoot(const ControllerRoot&) = delete;
  ControllerRoot& operator=(const ControllerRoot&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // The host path of relative (names separated by '/') under the root.
  std::string Host(const std::string& relative) const { return path_ + "/" + relative; }

  bool MakeFolder(const std::string& relative) const {
    return ::mkdir(Host(relative).c_str(), 0777) == 0;
  }
  void WriteFile(const std::string& relative, const std::string& content) const {
    std::ofstream(Host(relative), std::ios::binary) << content;
  }
  // The content of a file, or "<missing>".
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const {
    struct stat info;
    return ::lstat(Host(relative).c_str(), &info) == 0;
  }

 private:
  std::string path_;
};

}  // namespace vantrel::testing

#endif  // VANTREL_PLATFORM_TESTING_CONTROLLER_ROOT_H_
