// The framing of a job on the hardware: the commands around the scripts and the effect of the job
// settings section. The package run calls these five points in this order:
//
//   FrameJobStart        ExecuteScriptJob, before the script state is built
//   FrameJobSettings     the directory walk, for every job settings section met
//   FrameScriptsStart    after the current script state is set, before the first script loads
//   FrameScriptsEnd      after the font table is released; only for a completed, unstopped job
//   FrameJobEnd          ExecuteScriptJob, after the package run; completed and unstopped only
//
// A nested job runs the middle three with a framing state of its own, never the outer two.
#ifndef VANTREL_ENGINE_JOB_JOB_FRAMING_H_
#define VANTREL_ENGINE_JOB_JOB_FRAMING_H_

#include <cstdint>

#include "formats/machine_settings.h"
#include "formats/package_reader.h"

namespace vantrel {

// What the settings sections of one package run decided; lives for that run. The defaults hold
// for a package without a settings section.
struct RunFramingState {
  bool ModeFlag = false;
  bool EndSignal = true;
  bool Park = false;
  float ParkX = 0, ParkY = 0, ParkZ = 0;
};

// Calibration and laser clock from the settings; empties the command stream without sending and
// appends the job-begin command.
void FrameJobStart(const MachineSettings& settings);

// Applies one job settings section, as the package reader decoded it for the package's format
// version (the reader has checked that the section holds every word its version reads).
void FrameJobSettings(RunFramingState* state, const JobSettings& settings);

// The job-signal and job-mode commands. Runs on the job thread with the current script state set
// and inside a protected call, so a send it causes may reach the pause and stop hooks.
void FrameScriptsStart(const RunFramingState& state);

// The park jump and the final job-signal command; same conditions as FrameScriptsStart.
void FrameScriptsEnd(const RunFramingState& state);

// The job-end command and the last flush. No script state is current.
void FrameJobEnd();

// Appends the laser signal on (true) or off (false) command; the global script functions
// _lasersignalon and _lasersignaloff call it.
void AppendLaserSignal(bool on);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_JOB_JOB_FRAMING_H_
