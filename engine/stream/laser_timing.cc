/*
 * Turns speed, pulse and wobble settings into command records on the shared command stream. The
 * setters write JobContext first and the records are then built from it, so a later setter can
 * combine its own value with those stored before. Every mark speed goes through EmitMarkSpeed,
 * which chooses between the override, the stored pair and the wobble. The jump speed is the
 * exception: it is sent but not stored.
 */
#include "engine/stream/laser_timing.h"

#include "engine/core/float_conversion.h"
#include "engine/core/job_context.h"
#include "engine/core/speed_table.h"
#include "engine/stream/command_stream.h"
#include "formats/command_builder.h"

namespace vantrel {

namespace {

constexpr float kPi = 3.1415927f;

void AppendSpeed(uint16_t code, SpeedPair pair) {
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(record, BuildLayoutD(&record, code, pair.Interval, pair.Step));
}

void AppendPulse(uint16_t channel, uint32_t on_ticks, uint32_t period) {
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(record,
                            BuildLayoutE(&record, kCmdLaserPulse, channel, on_ticks, period));
}

// round(percent x period / 100) in ticks, from the integer product.
uint32_t OnTicks(uint8_t percent, uint32_t period) {
  // The product is exact in 32 bits, then rounded by adding 0.5 before truncation: 30 x 2500 =
  // 75000 gives 750.5, so 750.
  float product = static_cast<float>(static_cast<uint32_t>(percent) * period);
  return static_cast<uint32_t>(TruncateToInt32(product * 0.01f + 0.5f));
}

// The wobble's mark speed and shape. The beam circles while it advances, so the speed along the
// line drops by the overlap, and the shape's phase step follows the reduced pair.
void EmitWobbleSpeed(const JobContext& c) {
  // Half the thickness is the amplitude, so 100 gives 50. The cast reads the 16 bits as unsigned:
  // -1 counts as 65535.
  float amplitude = static_cast<float>(static_cast<uint16_t>(c.WobbleThickness)) * 0.5f;
  float a = c.MarkInterval;
  float b = c.MarkStep;
  // Uses the stored pair, not the reduced one: 10 x 50 x pi / 30 = 52.36 gives 52.
  int32_t phase_divisor = TruncateToInt32(a * amplitude * kPi / b);
  float reduced = (1.0f - c.WobbleOverlap * 0.01f) * b / (a * kPi);
  SpeedPair pair = LookupSpeedPair(reduced);
  AppendSpeed(kCmdMarkSpeed, pair);

  // With no phase divisor (thickness 0) the shape has no phase step to give: send 0.
  uint16_t divisor = static_cast<uint16_t>(phase_divisor);
  uint16_t phase_step = 0;
  // Small products truncate to 0 as well: thickness 1 with the pair 10/30 gives 0.52. The check is
  // on the 16-bit value because that is what the step divides by.
  if (divisor != 0) {
    float step = static_cast<float>(pair.Interval) / static_cast<float>(divisor) * 1024.0f;
    phase_step = static_cast<uint16_t>(TruncateToInt32(step));
  }
  uint16_t samples[kWobbleSampleCount];
  float peak = static_cast<float>(static_cast<uint16_t>(TruncateToInt32(amplitude)));
  for (size_t k = 0; k < kWobbleSampleCount; ++k) {
    // The peak is already cut to whole bits, and each sample is cut again, so the last one stays
    // just below the peak (49 for 50).
    samples[k] = static_cast<uint16_t>(TruncateToInt32(c.SineTable[k] * peak));
  }
  CommandRecordBuffer record;
  uint8_t sample_bytes[kWobbleSampleBytes];
  EncodeWobbleSamples(sample_bytes, samples);
  // Two pieces: the samples may begin the next block.
  GetCommandStream().AppendRecord(record, BuildLayoutA(&record, kCmdWobbleShape, phase_step));
  GetCommandStream().Append(sample_bytes, sizeof sample_bytes);
}

}  // namespace

// The override is tested first, so while it is set no wobble shape is sent. The stored pair is
// left alone and applies again on the first call after the override is cleared.
void EmitMarkSpeed() {
  const JobContext& c = GetJobContext();
  if (c.SpeedOverride) {
    AppendSpeed(kCmdMarkSpeed, LookupSpeedPair(c.OverrideSpeed));
  } else if (!c.WobbleEnabled) {
    AppendSpeed(kCmdMarkSpeed, {c.MarkInterval, c.MarkStep});
  } else {
    EmitWobbleSpeed(c);
  }
}

void SetMarkSpeedBitsPerMicrosecond(float speed) {
  SpeedPair pair = LookupSpeedPair(speed);
  JobContext& c = GetJobContext();
  c.MarkInterval = pair.Interval;
  c.MarkStep = pair.Step;
  EmitMarkSpeed();
}

void SetMarkSpeedPair(uint16_t interval, uint16_t step) {
  JobContext& c = GetJobContext();
  c.MarkInterval = interval;
  c.MarkStep = step;
  EmitMarkSpeed();
}

void SetJumpSpeedBitsPerMicrosecond(float speed) {
  const JobContext& c = GetJobContext();
  AppendSpeed(kCmdJumpSpeed, LookupSpeedPair(c.SpeedOverride ? c.OverrideSpeed : speed));
}

void SetFrequency(float period_value) {
  JobContext& c = GetJobContext();
  // A period value of 50000 with a tick of 20 gives 2500.5, stored as 2500. LaserTick must not be
  // 0.
  float ticks = period_value / static_cast<float>(c.LaserTick) + 0.5f;
  c.PulsePeriod = static_cast<uint32_t>(TruncateToInt32(ticks));
  uint32_t on2 = OnTicks(c.DutyCycle2, c.PulsePeriod);
  uint32_t on1 = OnTicks(c.DutyCycle1, c.PulsePeriod);
  AppendPulse(1, on1, c.PulsePeriod);
  AppendPulse(2, on2, c.PulsePeriod);
}

// Works from the stored period, and SetFrequency works from the stored duty cycles, so the two may
// be called in either order.
void SetDutyCycle1(uint8_t percent) {
  JobContext& c = GetJobContext();
  c.DutyCycle1 = percent;
  AppendPulse(1, OnTicks(percent, c.PulsePeriod), c.PulsePeriod);
}

void SetDutyCycle2(uint8_t percent) {
  JobContext& c = GetJobContext();
  c.DutyCycle2 = percent;
  AppendPulse(2, OnTicks(percent, c.PulsePeriod), c.PulsePeriod);
}

void SetWobbleEnabled(bool enabled) {
  // The flag must be set before EmitMarkSpeed reads it. Disabling therefore sends the stored pair
  // again, which ends the reduced speed.
  GetJobContext().WobbleEnabled = enabled;
  CommandRecordBuffer record;
  GetCommandStream().AppendRecord(record,
                            BuildLayoutA(&record, kCmdWobbleEnable, enabled ? 1 : 0));
  EmitMarkSpeed();
}

void SetWobbleThickness(int16_t bits) {
  JobContext& c = GetJobContext();
  c.WobbleThickness = bits;
  if (c.WobbleEnabled) EmitMarkSpeed();
}

void SetWobbleOverlap(int32_t percent) {
  JobContext& c = GetJobContext();
  c.WobbleOverlap = static_cast<float>(percent);
  if (c.WobbleEnabled) EmitMarkSpeed();
}

void SetWobble(int16_t bits, int32_t percent) {
  JobContext& c = GetJobContext();
  c.WobbleThickness = bits;
  c.WobbleOverlap = static_cast<float>(percent);
  // Both values are stored before this one call, so an active wobble gets one speed and one shape
  // instead of two of each.
  if (c.WobbleEnabled) EmitMarkSpeed();
}

}  // namespace vantrel
