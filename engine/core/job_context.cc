#include "engine/core/job_context.h"

#include <cmath>

#include "engine/core/speed_table.h"

namespace vantrel {
namespace {

// pi / 512: entry i of the quarter-wave table is sin(i * kSineStep).
constexpr double kSineStep = 0.006135923322290182;

struct AxisFactors {
  float X, Y, Z, UnitScale;
};

AxisFactors FactorsFor(const JobContext& c) {
  switch (c.Units) {
    case kUnitsInches:
      return {c.BitsPerMmX * 25.4f, c.BitsPerMmY * 25.4f, c.BitsPerMmZ * 25.4f,
              (c.BitsPerMmX + c.BitsPerMmY) * 12.7f};
    case kUnitsMillimetres:
      return {c.BitsPerMmX, c.BitsPerMmY, c.BitsPerMmZ, (c.BitsPerMmX + c.BitsPerMmY) * 0.5f};
    default:
      return {1.0f, 1.0f, 1.0f, 1.0f};
  }
}

}  // namespace

// The defaults that follow from the fields' own: the effective transform, the quarter-wave sine
// table and the speed table.
JobContext::JobContext() {
  RecomputeTransform(*this);
  for (int i = 0; i < 256; ++i) {
    SineTable[i] = static_cast<float>(std::sin(i * kSineStep));
  }
  SpeedTable = SpeedTableEntries();
  SpeedEntryCount = kSpeedEntryCount;
}
JobContext::~JobContext() = default;

JobContext* job_context_internal::CreateJobContext() { return new JobContext(); }

void RecomputeTransform(JobContext& c) {
  AxisFactors f = FactorsFor(c);
  c.UnitScale = f.UnitScale;
  c.MatrixA = c.M00 * f.X;
  c.MatrixB = c.M01 * f.X;
  c.MatrixC = c.M10 * f.Y;
  c.MatrixD = c.M11 * f.Y;
  c.MatrixE = c.TranslateX * f.X;
  c.MatrixF = c.TranslateY * f.Y;
  c.ZScale = f.Z;
  c.ZOffset = c.TranslateZ * f.Z;
}

}  // namespace vantrel
