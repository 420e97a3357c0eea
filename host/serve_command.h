// `vantrel serve`: its options, and the package builder the service uses for submitted job
// scripts (the same as `vantrel pack`).
#ifndef VANTREL_HOST_SERVE_COMMAND_H_
#define VANTREL_HOST_SERVE_COMMAND_H_

namespace vantrel {

// Runs `vantrel serve` with argv[2..] as its options; the exit status.
int Serve(int argc, char** argv);

// The command as the tool opens it on use, libvantrel-serve.so, so that the other commands
// start without the service's libraries (cpp-httplib, SQLite, OpenSSL, the drawing).
struct ServeEntry {
  int (*serve)(int argc, char** argv);
};

inline constexpr char kServeLibrary[] = "libvantrel-serve.so";
inline constexpr char kServeEntryName[] = "VantrelServeEntry";

}  // namespace vantrel

// The library's one export, named kServeEntryName; the table lives as long as the library.
extern "C" const vantrel::ServeEntry* VantrelServeEntry();

#endif  // VANTREL_HOST_SERVE_COMMAND_H_
