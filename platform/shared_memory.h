// Named shared-memory sections backed by memory, not by a file, as the controller's named file
// mappings give them; here POSIX shared memory. A failed call sets the last-error code.
//
// A name maps to the POSIX object "/vantrel.<name>" (with '/' and '\' turned into '_'); an empty
// name gives a private section that nobody else can open. The process that created a named
// section removes its name when it closes it; views already mapped stay valid until unmapped.
#ifndef VANTREL_PLATFORM_SHARED_MEMORY_H_
#define VANTREL_PLATFORM_SHARED_MEMORY_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class SharedView;

// The names of the named sections that exist now and begin with prefix (as mapped: '/' and '\'
// read as '_').
std::vector<std::string> ListSharedSections(std::string_view prefix);
// Removes a section's name, as its creator does when it closes it; for a name left behind by a
// process that ended without closing. Open handles and views stay valid.
bool RemoveSharedSection(std::string_view name);

// The system's name of a named section (for shm_unlink), for a caller that must remove it where
// nothing may be allocated, as in a signal handler.
std::string SharedSectionSystemName(std::string_view name);

class SharedSection {
 public:
  // Opens the named section, or creates it with size bytes (zero-filled) when it does not exist.
  // An existing section keeps its own size. Null when size is 0 or the section cannot be opened.
  static std::unique_ptr<SharedSection> OpenOrCreate(std::string_view name, size_t size);

  ~SharedSection();  // closes the section
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  // Maps the whole section, read-write; null when it cannot (a section of size 0 cannot).
  std::unique_ptr<SharedView> Map() const;

  bool created() const { return created_; }

 private:
  SharedSection(int fd, std::string posix_name, bool created);

  int fd_;
  std::string posix_name_;  // empty for a private section
  bool created_;
};

// A mapped view; unmapped when destroyed. It does not depend on its section staying open.
class SharedView {
 public:
  SharedView(void* data, size_t size) : data_(data), size_(size) {}
  ~SharedView();
  SharedView(const SharedView&) = delete;
  SharedView& operator=(const SharedView&) = delete;

  unsigned char* data() const { return static_cast<unsigned char*>(data_); }
  size_t size() const { return size_; }

 private:
  void* data_;
  size_t size_;
};

}  // namespace vantrel

#endif  // VANTREL_PLATFORM_SHARED_MEMORY_H_
