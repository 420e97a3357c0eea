// io.preloadjob and io.preloadvectorimage: files read once from the controller's file system and
// played as often as the script likes.
//
//   io.preloadjob(path) -> PreloadedJob          job.execute() runs the package as a nested job
//   io.preloadvectorimage(path) -> VectorImage   image.execute() replays the records in inches
//
// Each object is a plain table with two raw members: `_userdata`, a userdata holding a 32-bit
// byte count followed by the file (unscrambled, for a vector image), and `execute`, a closure over
// the table, so that it works called with a dot or a colon. Reading or assigning any other member
// raises "'<name>' is not a member of 'PreloadedJob'" ('VectorImage').
//
// Paths are controller paths (platform/files.h), opened for reading and updating. A file is
// checked when it is loaded: a vector image whose records run outside it is refused then, and a
// package is checked whole by the package run before anything of it is used.
#ifndef VANTREL_ENGINE_JOB_PRELOAD_LIBRARY_H_
#define VANTREL_ENGINE_JOB_PRELOAD_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Adds preloadjob and preloadvectorimage to the global table `io` (created if absent).
void RegisterPreloadFunctions(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_JOB_PRELOAD_LIBRARY_H_
