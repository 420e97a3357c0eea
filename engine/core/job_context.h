// The single process-wide record of the running job.
//
// One instance lives for the whole process: created when the engine library is loaded and never
// destroyed or replaced. Every part of the engine reaches it through GetJobContext(). Fields keep
// their values from one job to the next except those that a job start resets.
//
// Threads: the job thread owns every field except StopRequested, which host threads store and the
// job thread polls, and JobRunning, which host threads read.
#ifndef VANTREL_ENGINE_CORE_JOB_CONTEXT_H_
#define VANTREL_ENGINE_CORE_JOB_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <deque>

namespace vantrel {

enum Units : uint32_t { kUnitsBits = 0, kUnitsInches = 1, kUnitsMillimetres = 2 };

// One saved script transform (image.pushstate / image.popstate).
struct TransformState {
  uint32_t Units;
  float M00, M01, M10, M11;
  float TranslateX, TranslateY, TranslateZ;
};

// One entry of the speed table: the speed in bits per microsecond that the entry stands for and
// the hardware pair that approximates it (step bits every interval ticks).
struct SpeedEntry {
  float Ratio;
  uint16_t Interval;
  uint16_t Step;
};

class JobContext {
 public:
  JobContext();
  virtual ~JobContext();
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;

  int16_t SegmentStartX = 0, SegmentStartY = 0, SegmentStartZ = 0;
  int16_t JumpDelay = 100;
  int16_t MarkDelay = 100;
  uint16_t PolygonDelay = 50;
  uint32_t LastMarkLength = 0;
  int16_t WobbleThickness = 0;
  uint32_t Units = kUnitsInches;
  float BitsPerMmX = 500.0f, BitsPerMmY = 500.0f, BitsPerMmZ = 500.0f;
  float UnitScale = 1.0f;
  bool PreviousWasMark = false;
  bool VariablePolygonDelay = false;
  // The delay field of the last mark still inside the command buffer, or null. Cleared whenever
  // the buffer is sent, so it never points at bytes that have left.
  uint8_t* DelayPatch = nullptr;
  float MatrixA = 1, MatrixB = 0, MatrixC = 0, MatrixD = 1, MatrixE = 0, MatrixF = 0;
  float M00 = 1, M01 = 0, M10 = 0, M11 = 1;
  float TranslateX = 0, TranslateY = 0, TranslateZ = 0;
  float ZScale = 1, ZOffset = 0;
  float SineTable[256] = {};
  float WobbleOverlap = 80.0f;
  const SpeedEntry* SpeedTable = nullptr;
  uint32_t SpeedEntryCount = 0;
  std::deque<TransformState> TransformStack;
  bool FirstMove = false;
  bool WobbleEnabled = false;
  std::atomic<bool> StopRequested{false};
  std::atomic<bool> JobRunning{false};
  bool SpeedOverride = false;
  uint8_t DutyCycle1 = 50, DutyCycle2 = 50;
  int16_t CurrentX = 0, CurrentY = 0, CurrentZ = 0;
  // Set while the design's position is not the hardware's (CurrentX/Y): it lies off the field
  // (beyond the 16-bit range, or no finite point), or the mark that reached it from there marked
  // nothing. The next mark is then cut to the field from the design's own point.
  bool DesignApart = false;
  float DesignX = 0, DesignY = 0;  // transformed, in bits; read only while DesignApart
  uint32_t PulsePeriod = 12;
  uint16_t MarkInterval = 0, MarkStep = 0;
  int32_t LaserTick = 0;
  int16_t LaserOnDelay = 0;
  float OverrideSpeed = 0;
};

namespace job_context_internal {
JobContext* CreateJobContext();
}  // namespace job_context_internal

// The one JobContext of the process, made at its first use and never destroyed: host threads
// may still poll it while the library unloads. Inline: every drawing call starts here.
inline JobContext& GetJobContext() {
  static JobContext* const context = job_context_internal::CreateJobContext();
  return *context;
}

// Recomputes MatrixA..F, ZScale, ZOffset and UnitScale from the units, the calibration and the
// script transform: the effective transform, each row of the script's matrix scaled to bits by
// the units and the calibration of its axis. Every change of those inputs calls it.
void RecomputeTransform(JobContext& context);

}  // namespace vantrel

#endif  // VANTREL_ENGINE_CORE_JOB_CONTEXT_H_
