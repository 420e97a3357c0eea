// Marking on the fly: the global tables `Motf`, `Direction` and `Encoder`. The hardware tracks
// the part's travel; the script sets the tracking parameters in `Motf` and sends them:
//
//   Motf.Initialize()         CmdMotfDirection, CmdMotfCalFactor (x 65536), CmdMotfMode
//   Motf.Start()              CmdMotfStart 0, then CmdMotfStart 1
//   Motf.WaitForCount(count)  CmdMotfWaitForCount
//   Motf.ResetJump(x, y, z, delay)   stores rjX, rjY, rjZ, rjDelay; sends nothing
//   Motf.Finish()             CmdMotfResetJump to (rjX, rjY, rjZ) through the transform, without
//                             moving the current position
//
// Every call that sends flushes the command stream after its last record. The functions read the
// members of the table they were registered in when they are called, so scripts may change them
// freely; a call that fails its checks sends nothing.
#ifndef VANTREL_ENGINE_EXTENSIONS_MOTF_LIBRARY_H_
#define VANTREL_ENGINE_EXTENSIONS_MOTF_LIBRARY_H_

struct lua_State;

namespace vantrel {

// Builds `Direction`, `Encoder` and `Motf`, the last from the running job's machine settings
// (CalFactor, Direction and Mode are 0 when no job is running).
void RegisterMotfTables(lua_State* L);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_EXTENSIONS_MOTF_LIBRARY_H_
