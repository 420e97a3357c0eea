/*
 * Turns the stages of a job into command records on the shared command stream. What a settings
 * section decides goes two ways: units and speed override into the job context, which outlives the
 * run, and the rest into the caller's RunFramingState, which the later framing points read.
 * Records are appended in call order, and only the job-end command forces a flush here.
 */
#include "engine/job/job_framing.h"

#include "engine/core/job_context.h"
#include "engine/stream/command_stream.h"
#include "engine/stream/coordinates.h"
#include "engine/stream/motion.h"
#include "formats/command_builder.h"

namespace vantrel {

namespace {

void AppendValue(uint16_t code, uint16_t value) {
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(record, BuildLayoutA(&record, code, value));
}

}  // namespace

void FrameJobStart(const MachineSettings& settings) {
  SetCalibration(settings.BitsPerMmX, settings.BitsPerMmY, settings.BitsPerMmZ);
  GetJobContext().LaserTick = static_cast<int32_t>(settings.LaserClock) * 20;
  // Whatever a stopped job left waiting never reaches the hardware.
  GetCommandStream().Discard();
  // Appended after the discard, which would otherwise drop this record too.
  AppendValue(kCmdJobBegin, 0);
}

// With several settings sections in a package the last one wins, since each call overwrites the
// fields it reads. Units are set before the override because the speed is scaled by the UnitScale
// they bring.
void FrameJobSettings(RunFramingState* state, const JobSettings& settings) {
  state->ModeFlag = settings.ModeFlag != 0;
  SetUnits(settings.Units);
  JobContext& context = GetJobContext();
  if (settings.HasOverrideSpeed) {
    context.SpeedOverride = settings.SpeedOverride;
    // User units per second to bits per microsecond, in the units just set.
    context.OverrideSpeed = settings.OverrideSpeed * context.UnitScale * 0.000001f;
  } else {
    // OverrideSpeed keeps its old value here; the flag alone switches the override off.
    context.SpeedOverride = false;
  }
  state->EndSignal = settings.EndSignal;
  state->Park = settings.Park;
  state->ParkX = settings.ParkX;
  state->ParkY = settings.ParkY;
  state->ParkZ = settings.ParkZ;
}

// The two values are opposites: a set ModeFlag sends signal 0 and mode 1, a clear one signal 1 and
// mode 0.
void FrameScriptsStart(const RunFramingState& state) {
  AppendValue(kCmdJobSignal, state.ModeFlag ? 0 : 1);
  AppendValue(kCmdJobMode, state.ModeFlag ? 1 : 0);
}

// The park jump goes first, so the final signal follows the last motion. Park coordinates are in
// user units and are stored unscaled until this point.
void FrameScriptsEnd(const RunFramingState& state) {
  if (state.Park) JumpTo3D(state.ParkX, state.ParkY, state.ParkZ);
  if (state.EndSignal) AppendValue(kCmdJobSignal, 0);
}

// Flushes with the append, so a partly filled last block does not wait for further commands.
void FrameJobEnd() {
  CommandRecordBuffer record;
  GetCommandStream().AppendAndFlush(record.bytes, BuildLayoutA(&record, kCmdJobEnd, 0));
}

void AppendLaserSignal(bool on) { AppendValue(on ? kCmdLaserSignalOn : kCmdLaserSignalOff, 0); }

}  // namespace vantrel
