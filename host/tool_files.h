// The files the vantrel tool reads and writes. "-" names standard input (read once) or standard
// output. Every error names the file and the system's reason.
#ifndef VANTREL_HOST_TOOL_FILES_H_
#define VANTREL_HOST_TOOL_FILES_H_

#include <cstddef>
#include <initializer_list>
#include <string>

#include "formats/package_builder.h"
#include "platform/file_names.h"

namespace vantrel {

// No input file of the tool may be larger: a job package travels with a 32-bit length, and a
// stream is held whole.
constexpr size_t kLargestInputFile = size_t(1) << 30;

// Reads a whole regular file, or standard input. A folder, a device, a file larger than
// kLargestInputFile, or standard input a second time is refused before anything is read; so is
// input that runs past the limit. `what` ("the prologue") leads the file name in errors.
bool ReadInputFile(const std::string& path, const std::string& what, Bytes* bytes,
                   std::string* error);

// Whether path could be written (created, or replaced) now, without touching it; when
// extensions are given (".svg"), its name must end in one of them, in any case.
bool CheckOutputFile(const std::string& path, std::string* error,
                     std::initializer_list<const char*> extensions = {});
bool WriteOutputFile(const std::string& path, const Bytes& bytes, std::string* error);

// Flushes standard output; false with *error when a write to it failed (a full disk, a closed
// pipe or descriptor).
bool FlushStandardOutput(std::string* error);

}  // namespace vantrel

#endif  // VANTREL_HOST_TOOL_FILES_H_
